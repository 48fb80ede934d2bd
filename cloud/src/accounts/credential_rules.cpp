/*
 * Checks login names and passwords against the page's rules, answering the first broken rule's
 * message or an empty string, and makes random passwords that pass the password rule.
 */
#include "accounts/credential_rules.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/text.h"

namespace pelor::accounts {
namespace {

// ASCII only: the locale never changes what a login may contain.
bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Length first, then one pass over the characters: the cost is bounded whatever the input.
std::string usernameProblem(const std::string& username) {
  if (username.empty()) return "请填写登录账号";
  // Sizes count bytes, so any non-ASCII character counts as several, and the format check below
  // refuses it anyway.
  if (username.size() < 4 || username.size() > 16) return "账号长度在 4 - 16个字符";
  bool wordOnly = std::all_of(username.begin(), username.end(),
                              [](char c) { return asciiLetter(c) || asciiDigit(c) || c == '_'; });
  // The name must begin with an ASCII letter and hold only letters, digits and '_'; "_abc" and
  // "ab-c" both get the format message.
  if (!asciiLetter(username.front()) || !wordOnly) return "账号格式不正确(字母+数字组合)";
  auto lowered = text::lower(username);
  // The match runs on the lowered name, so "MyAdmin1" and "USER9" are refused as well.
  if (lowered.find("admin") != std::string::npos || lowered.find("user") != std::string::npos)
    return "用户名不能包含admin、user等关键字";
  return {};
}

std::string passwordProblem(const std::string& password) {
  if (password.empty()) return "请填写登录密码";
  if (password.size() < 5 || password.size() > 16) return "密码长度在 5 - 16个字符";
  bool allowed = std::all_of(password.begin(), password.end(),
                             [](char c) { return asciiLetter(c) || asciiDigit(c) || c == '.'; });
  bool letter = std::any_of(password.begin(), password.end(), asciiLetter);
  bool digit = std::any_of(password.begin(), password.end(), asciiDigit);
  // At least one letter and one digit, with '.' the only other character allowed: "abc12" passes,
  // while "abcde" and "ab c1" fail.
  if (!allowed || !letter || !digit) return "密码格式不正确(字母、数字、特殊字符组合)";
  return {};
}

std::string generatePassword() {
  for (;;) {
    // The alphabet leaves out upper case, i, l, o, 0 and 1; a draw lacking a letter or a digit is
    // thrown away and drawn again.
    auto candidate = crypto::randomFrom("abcdefghjkmnpqrstuvwxyz23456789", 10);
    bool letter = std::any_of(candidate.begin(), candidate.end(), asciiLetter);
    bool digit = std::any_of(candidate.begin(), candidate.end(), asciiDigit);
    if (letter && digit) return candidate;
  }
}

}  // namespace pelor::accounts
