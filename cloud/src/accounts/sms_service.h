#pragma once
// SMS codes per mobile and scene: 10-minute life, 5 tries, one send a minute. Sends are
// counted per device, mobile, client address and company (a day); past any limit a captcha
// is demanded. There is no gateway: the default sender writes the code to the server log.
#include <functional>
#include <optional>
#include <string>

#include "accounts/captcha_service.h"
#include "core/clock.h"
#include "store/database.h"

namespace pelor::accounts {

using SmsSender = std::function<void(const std::string& mobile, const std::string& scene,
                                     const std::string& code)>;
SmsSender logSmsSender();

struct SmsRequest {
  std::string deviceId, clientAddress;
  std::string companyId;  // the signed-in caller's company; "" for anonymous sends
  std::string mobile, scene, captcha;
};

class SmsService {
 public:
  static constexpr int64_t kLifetimeMs = 10 * 60 * 1000;
  static constexpr int64_t kResendAfterMs = 60 * 1000;
  static constexpr int kMaxTries = 5;
  static constexpr int64_t kHourMs = 3600 * 1000;
  static constexpr int64_t kDayMs = 24 * kHourMs;
  static constexpr int kPerDevice = 3;     // an hour
  static constexpr int kPerMobile = 3;     // an hour
  static constexpr int kPerAddress = 10;   // an hour
  static constexpr int kPerCompany = 200;  // a day; anonymous sends share one budget

  SmsService(const Clock& clock, const CaptchaService& captcha, SmsSender sender,
             std::optional<std::string> testCode)
      : clock_(clock),
        captcha_(captcha),
        sender_(std::move(sender)),
        testCode_(std::move(testCode)) {}

  // Refuses, before any database work, a malformed mobile or scene and every send in test
  // mode; send() checks the same first.
  void check(const std::string& mobile, const std::string& scene) const;
  // Sends a code; in test mode nothing is sent, nothing is rationed, and the refusal
  // "uni-id-invalid-sms-template-id" tells the page to use the test code.
  void send(store::Connection& conn, const SmsRequest& request) const;
  // Consumes a matching code; a wrong one uses up a try.
  void verify(store::Connection& conn, const std::string& mobile, const std::string& scene,
              const std::string& code) const;

 private:
  bool captchaDue(store::Connection& conn, const SmsRequest& request, int64_t now) const;

  const Clock& clock_;
  const CaptchaService& captcha_;
  SmsSender sender_;
  std::optional<std::string> testCode_;
};

bool isMobile(const std::string& text);

}  // namespace pelor::accounts
