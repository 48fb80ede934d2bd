#include "accounts/user_store.h"
#include "actions/params.h"
#include "app/services.h"
#include "core/errors.h"
#include "core/text.h"
#include "objects/cloud_objects.h"

namespace pelor::objects {
namespace {

constexpr int kFailuresBeforeCaptcha = 3;  // per account and device, within an hour
constexpr int64_t kFailureWindowMs = 3600 * 1000;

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

int recentFailures(actions::Call& call, const std::string& account) {
  return static_cast<int>(
      call.conn
          .queryOne("SELECT COUNT(*) AS n FROM login_failure WHERE account = ? AND device_id = ? "
                    "AND time > ?",
                    {account, call.deviceId(), call.services.clock.nowMs() - kFailureWindowMs})
          ->integer("n"));
}

// Records a failed attempt; the one that reaches the limit already asks for a captcha. An
// attempt that came with a checked captcha keeps its own reason, so the page renews the
// spent image instead of showing it again.
BizError failed(actions::Call& call, const std::string& account, BizError reason,
                bool captchaChecked) {
  auto now = call.services.clock.nowMs();
  call.conn.execute("DELETE FROM login_failure WHERE account = ? AND device_id = ? AND time <= ?",
                    {account, call.deviceId(), now - kFailureWindowMs});
  call.conn.execute("INSERT INTO login_failure (account, device_id, time) VALUES (?, ?, ?)",
                    {account, call.deviceId(), now});
  if (!captchaChecked && recentFailures(call, account) >= kFailuresBeforeCaptcha)
    return err::captchaRequired();
  return reason;
}

// A write that stands even when it ends in a refusal: spent captchas and counted failures
// must survive the refusal they cause.
template <typename Work>
auto recorded(store::Connection& conn, Work&& work) {
  conn.begin(store::Connection::TxMode::Write);
  try {
    auto result = work();
    conn.commit();
    return result;
  } catch (const BizError&) {
    conn.commit();
    throw;
  } catch (...) {
    conn.rollback();
    throw;
  }
}

nlohmann::json login(actions::Call& call) {
  auto credential = credentialOf(call.data);
  auto password = actions::textField(call.data, "password");
  auto captcha = actions::textField(call.data, "captcha");
  auto account = credential.field + ":" + text::lower(credential.value);
  bool captchaChecked = recorded(call.conn, [&] {
    if (recentFailures(call, account) < kFailuresBeforeCaptcha) return false;
    if (captcha.empty()) throw err::captchaRequired();
    call.services.captcha.verify(call.conn, call.deviceId(), "login-by-pwd", captcha);
    return true;
  });
  // The slow hash runs with no transaction open, so sign-ins never stall other writers.
  auto user = accounts::findForLogin(call.conn, credential.field, credential.value);
  bool passwordOk = user && call.services.hasher.verify(user->passwordHash, password);
  return recorded(call.conn, [&]() -> nlohmann::json {
    if (!user) throw failed(call, account, err::accountNotExists(), captchaChecked);
    if (!passwordOk) throw failed(call, account, err::passwordError(), captchaChecked);
    if (!user->active) throw BizError("uni-id-account-banned", "账号已被禁用");
    call.conn.execute("DELETE FROM login_failure WHERE account = ? AND device_id = ?",
                      {account, call.deviceId()});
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

nlohmann::json sendSmsCode(actions::Call& call) {
  call.keepWritesOnRefusal = true;  // the send log rate-limits refused sends too
  call.services.sms.send(
      call.conn,
      {call.deviceId(), text::trim(actions::textField(call.data, "mobile")),
       actions::textField(call.data, "scene"), actions::textField(call.data, "captcha")});
  return nlohmann::json::object();
}

}  // namespace

void registerUniIdCo(actions::ActionTable& table) {
  using actions::Tx;
  table.add("login", actions::publicAccess(), Tx::Own, login);
  table.add("logout", actions::publicAccess(), Tx::Write, logout);
  table.add("sendSmsCode", actions::publicAccess(), Tx::Write, sendSmsCode);
}

}  // namespace pelor::objects
