/*
 * Issues and checks SMS codes per mobile and scene. send validates the input through check,
 * demands a captcha when captchaDue finds any send count at its limit, and enforces the resend
 * gap. It then records the send in sms_send, upserts a hashed six-digit code into sms_code, and
 * hands the plain code to the SmsSender. verify consumes a code from that same row and counts
 * wrong tries against it.
 */
#include "accounts/sms_service.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "core/crypto.h"
#include "core/errors.h"

namespace pelor::accounts {
namespace {

const std::set<std::string> kScenes = {"reg-mobile-by-sms", "bind-mobile-by-sms", "login-by-sms",
                                       "reset-pwd-by-sms"};

std::string digest(const std::string& mobile, const std::string& scene, const std::string& code) {
  // The newline separators keep mobile, scene and code apart inside the hashed text.
  return crypto::sha256Hex(mobile + "\n" + scene + "\n" + code);
}

BizError invalidCode() { return {"uni-id-invalid-sms-code", "短信验证码错误或已失效"}; }

}  // namespace

bool isMobile(const std::string& text) {
  // The size check comes first, so text[1] exists. The function accepts exactly 11 ASCII digits,
  // starting with '1' followed by a digit from 3 to 9.
  return text.size() == 11 && text[0] == '1' && text[1] >= '3' && text[1] <= '9' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

SmsSender logSmsSender() {
  return [](const std::string& mobile, const std::string& scene, const std::string& code) {
    std::clog << "[sms] " << scene << " " << mobile << " code " << code << std::endl;
  };
}

void SmsService::check(const std::string& mobile, const std::string& scene) const {
  if (!isMobile(mobile)) throw err::badParam("手机号码格式不正确");
  if (!kScenes.count(scene)) throw BizError("uni-id-invalid-sms-scene", "短信场景错误");
  // Test mode sends nothing, so there is nothing to ration: the page just uses the test code.
  if (testCode_) throw BizError("uni-id-invalid-sms-template-id", "短信模板无效，已启用测试验证码");
}

void SmsService::send(store::Connection& conn, const SmsRequest& request) const {
  check(request.mobile, request.scene);
  auto now = clock_.nowMs();
  if (captchaDue(conn, request, now)) {
    if (request.captcha.empty()) throw err::captchaRequired();
    captcha_.verify(conn, request.deviceId, "send-sms-code", request.captcha);
  }
  auto last = conn.queryOne("SELECT sent_time FROM sms_code WHERE mobile = ? AND scene = ?",
                            {request.mobile, request.scene});
  // A new code within kResendAfterMs (60 s) of the last one for this mobile and scene is refused.
  // This happens before sms_send is written, so the refusal does not count toward the limits.
  if (last && now - last->integer("sent_time") < kResendAfterMs)
    throw BizError("uni-id-sms-send-too-fast", "短信发送过于频繁，请稍后再试");
  // The send is logged before the code is generated, so it counts toward captchaDue's limits on
  // later sends.
  conn.execute(
      "INSERT INTO sms_send (device_id, mobile, client_ip, company_id, time) "
      "VALUES (?, ?, ?, ?, ?)",
      {request.deviceId, request.mobile, request.clientAddress, request.companyId, now});
  auto code = crypto::randomFrom("0123456789", 6);
  // A repeat send overwrites the old code and resets tries to 0, so only the newest code can
  // match.
  conn.execute(
      "INSERT INTO sms_code (mobile, scene, code_hash, expires, tries, sent_time) "
      "VALUES (?, ?, ?, ?, 0, ?) ON CONFLICT (mobile, scene) DO UPDATE SET "
      "code_hash = excluded.code_hash, expires = excluded.expires, tries = 0, "
      "sent_time = excluded.sent_time",
      {request.mobile, request.scene, digest(request.mobile, request.scene, code),
       now + kLifetimeMs, now});
  sender_(request.mobile, request.scene, code);
}

bool SmsService::captchaDue(store::Connection& conn, const SmsRequest& request, int64_t now) const {
  struct Limit {
    const char* column;  // one of these literals, never request text
    const std::string& value;
    int64_t window;
    int max;
  };
  const Limit limits[] = {{"device_id", request.deviceId, kHourMs, kPerDevice},
                          {"mobile", request.mobile, kHourMs, kPerMobile},
                          {"client_ip", request.clientAddress, kHourMs, kPerAddress},
                          {"company_id", request.companyId, kDayMs, kPerCompany}};
  for (const auto& limit : limits) {
    // COUNT(*) yields one row even when nothing matches, so the optional is read directly.
    auto sends = conn.queryOne(std::string("SELECT COUNT(*) AS n FROM sms_send WHERE ") +
                                   limit.column + " = ? AND time > ?",
                               {limit.value, now - limit.window})
                     ->integer("n");
    // The counts cover sends before this one. With kPerDevice 3 and three sends in the last hour,
    // the fourth needs a captcha. Anonymous sends all have companyId "" and so share one daily
    // count.
    if (sends >= limit.max) return true;
  }
  return false;
}

void SmsService::verify(store::Connection& conn, const std::string& mobile,
                        const std::string& scene, const std::string& code) const {
  // The test code is accepted without touching sms_code, so it can be reused and leaves any real
  // code in place.
  if (testCode_ && code == *testCode_) return;
  auto row =
      conn.queryOne("SELECT code_hash, expires, tries FROM sms_code WHERE mobile = ? AND scene = ?",
                    {mobile, scene});
  // A missing, expired or exhausted code all give the same error. After five wrong tries, even the
  // right code is refused.
  if (!row || row->integer("expires") <= clock_.nowMs() || row->integer("tries") >= kMaxTries)
    throw invalidCode();
  // The digests are compared in constant time, and a mismatch spends one try.
  if (!crypto::equalConstantTime(row->text("code_hash"), digest(mobile, scene, code))) {
    conn.execute("UPDATE sms_code SET tries = tries + 1 WHERE mobile = ? AND scene = ?",
                 {mobile, scene});
    throw invalidCode();
  }
  // A match deletes the row, so each code works only once.
  conn.execute("DELETE FROM sms_code WHERE mobile = ? AND scene = ?", {mobile, scene});
}

}  // namespace pelor::accounts
