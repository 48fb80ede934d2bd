#include "accounts/credential_rules.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "core/crypto.h"
#include "core/text.h"

namespace pelor::accounts {

std::string usernameProblem(const std::string& username) {
  static const std::regex pattern("^[a-z]\\w+$", std::regex::icase);
  if (username.empty()) return "请填写登录账号";
  if (!std::regex_match(username, pattern)) return "账号格式不正确(字母+数字组合)";
  if (username.size() < 4 || username.size() > 16) return "账号长度在 4 - 16个字符";
  auto lowered = text::lower(username);
  if (lowered.find("admin") != std::string::npos || lowered.find("user") != std::string::npos)
    return "用户名不能包含admin、user等关键字";
  return {};
}

std::string passwordProblem(const std::string& password) {
  static const std::regex pattern("^(?=.*[A-Z])(?=.*\\d)[A-Z\\d.]{5,}$", std::regex::icase);
  if (password.empty()) return "请填写登录密码";
  if (!std::regex_match(password, pattern)) return "密码格式不正确(字母、数字、特殊字符组合)";
  if (password.size() > 16) return "密码长度在 5 - 16个字符";
  return {};
}

std::string generatePassword() {
  for (;;) {
    auto candidate = crypto::randomFrom("abcdefghjkmnpqrstuvwxyz23456789", 10);
    bool letter = std::any_of(candidate.begin(), candidate.end(), ::isalpha);
    bool digit = std::any_of(candidate.begin(), candidate.end(), ::isdigit);
    if (letter && digit) return candidate;
  }
}

}  // namespace pelor::accounts
