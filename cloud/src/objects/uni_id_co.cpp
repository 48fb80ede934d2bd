#include "accounts/login_limits.h"
#include "accounts/user_store.h"
#include "actions/params.h"
#include "core/errors.h"
#include "core/text.h"
#include "objects/cloud_objects.h"
#include "services/services.h"

namespace pelor::objects {
namespace {

struct Credential {
  std::string field;  // username, mobile or email
  std::string value;
};

Credential credentialOf(const nlohmann::json& data) {
  for (const char* field : {"username", "mobile", "email"}) {
    auto value = text::trim(actions::textField(data, field));
    if (!value.empty()) return {field, value};
  }
  throw err::badParam("请输入账号");
}

// Records a failed attempt; the one that reaches a limit already asks for a captcha. An
// attempt that came with a checked captcha keeps its own reason, so the page renews the
// spent image instead of showing it again.
BizError failed(actions::Call& call, const accounts::SignInAttempt& attempt, BizError reason,
                bool captchaChecked) {
  const auto& limits = call.services.loginLimits;
  limits.recordFailure(call.conn, attempt);
  if (!captchaChecked && limits.captchaDue(call.conn, attempt)) return err::captchaRequired();
  return reason;
}

nlohmann::json login(actions::Call& call) {
  auto credential = credentialOf(call.data);
  auto password = actions::textField(call.data, "password", actions::Text::Any);
  auto captcha = actions::textField(call.data, "captcha");
  accounts::SignInAttempt attempt{credential.field + ":" + text::lower(credential.value),
                                  call.deviceId(), call.clientAddress};
  // Spent captchas and counted failures must survive the refusal they cause.
  call.keepWritesOnRefusal = true;
  // Most sign-ins owe no captcha, and finding that out takes no write lock.
  bool captchaChecked = store::inTransaction(call.conn, store::Connection::TxMode::Read, [&] {
    return call.services.loginLimits.captchaDue(call.conn, attempt);
  });
  if (captchaChecked)
    actions::writeStep(call, [&] {
      if (captcha.empty()) throw err::captchaRequired();
      call.services.captcha.verify(call.conn, call.deviceId(), "login-by-pwd", captcha);
    });
  // The slow hash runs with no transaction open, so sign-ins never stall other writers; a
  // missing account is checked against a stand-in hash and takes as long.
  auto user = accounts::findForLogin(call.conn, credential.field, credential.value);
  bool passwordOk = call.services.hasher.verify(user ? user->passwordHash : "", password);
  return actions::writeStep(call, [&]() -> nlohmann::json {
    if (!user) throw failed(call, attempt, err::accountNotExists(), captchaChecked);
    if (!passwordOk) throw failed(call, attempt, err::passwordError(), captchaChecked);
    if (!user->active) throw BizError("uni-id-account-banned", "账号已被禁用");
    call.services.loginLimits.clearAccount(call.conn, attempt.account);
    auto issued = call.services.sessions.issue(call.conn, user->id);
    return {{"newToken", {{"token", issued.token}, {"tokenExpired", issued.tokenExpired}}},
            {"uid", user->id},
            {"passwordConfirmed", user->passwordConfirmed}};
  });
}

nlohmann::json logout(actions::Call& call) {
  if (!call.session) throw err::tokenFailed();
  call.services.sessions.revoke(call.conn, call.token);
  return nlohmann::json::object();
}

std::string smsMobile(const actions::Call& call) {
  return text::trim(actions::textField(call.data, "mobile"));
}

// Sends that need no write to be refused (a malformed number, test mode) are refused before
// the write lock, so they never queue behind other writers.
std::any checkSmsRequest(actions::Call& call) {
  call.services.sms.check(smsMobile(call), actions::textField(call.data, "scene"));
  return {};
}

nlohmann::json sendSmsCode(actions::Call& call) {
  call.keepWritesOnRefusal = true;  // the send log rate-limits refused sends too
  std::string companyId;
  if (call.session)
    companyId = accounts::defaultCompanyOf(call.conn, call.userId()).value_or(call.userId());
  call.services.sms.send(call.conn, {call.deviceId(), call.clientAddress, companyId,
                                     smsMobile(call), actions::textField(call.data, "scene"),
                                     actions::textField(call.data, "captcha")});
  return nlohmann::json::object();
}

}  // namespace

void registerUniIdCo(actions::ActionTable& table) {
  using actions::Tx;
  table.add("login", actions::publicAccess(), Tx::Own, login);
  table.add("logout", actions::publicAccess(), Tx::Write, logout);
  table.add("sendSmsCode", actions::publicAccess(), Tx::Write, sendSmsCode, {}, checkSmsRequest);
}

}  // namespace pelor::objects
