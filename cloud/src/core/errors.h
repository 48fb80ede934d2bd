#pragma once
// Two kinds of failure leave a handler: a business refusal (HTTP 200, code in the body)
// and a platform failure (malformed request, unknown function: 4xx/5xx).
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace pelor {

class BizError : public std::runtime_error {
 public:
  BizError(nlohmann::json code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const nlohmann::json& code() const { return code_; }

 private:
  nlohmann::json code_;  // a text like "uni-id-check-token-failed" or a number like 403
};

class PlatformError : public std::runtime_error {
 public:
  PlatformError(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status_(status), code_(std::move(code)) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
};

// The account, captcha and membership codes the page knows, with their texts.
namespace err {
inline BizError tokenFailed() { return {"uni-id-check-token-failed", "Token失效, 请重新登录"}; }
inline BizError tokenExpired() { return {"uni-id-token-expired", "Token已过期, 请重新登录"}; }
inline BizError accountNotExists() { return {"uni-id-account-not-exists", "账号不存在"}; }
inline BizError passwordError() { return {"uni-id-password-error", "密码错误, 请重新输入"}; }
inline BizError captchaRequired() { return {"uni-id-captcha-required", "请输入验证码"}; }
inline BizError captchaFailed() { return {"uni-captcha-verify-fail", "验证码错误"}; }
inline BizError notMember() {
  return {"uni-id-company-member-failed", "当前账号非该商户成员，无权限访问"};
}
inline BizError notInApp() {
  return {"uni-id-account-not-exists-in-current-app", "账号错误或未授权使用电脑端"};
}
inline BizError forbidden() { return {403, "没有操作权限"}; }
inline BizError badParam(const std::string& what) { return {"invalid-param", what}; }
// The server is saturated (database locked, work queued too long): the same call may succeed
// a moment later.
inline BizError busy() { return {"server-busy", "服务器繁忙, 请稍后重试"}; }
// A business rule refuses the call (locked warehouse, duplicate code, record in use…).
inline BizError refused(const std::string& why) { return {"biz-refused", why}; }
}  // namespace err

}  // namespace pelor
