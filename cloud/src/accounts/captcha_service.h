#pragma once
// Image captchas: bound to the device and the scene, single use, five minutes.
#include <string>

#include "core/clock.h"
#include "store/database.h"

namespace pelor::accounts {

class CaptchaService {
 public:
  static constexpr int64_t kLifetimeMs = 5 * 60 * 1000;
  explicit CaptchaService(const Clock& clock) : clock_(clock) {}
  // A new code for (device, scene), replacing any earlier one; answers the image data URL.
  std::string create(store::Connection& conn, const std::string& deviceId,
                     const std::string& scene) const;
  // Consumes the code whatever the outcome; throws "uni-captcha-verify-fail" on a mismatch.
  void verify(store::Connection& conn, const std::string& deviceId, const std::string& scene,
              const std::string& answer) const;

 private:
  const Clock& clock_;
};

}  // namespace pelor::accounts
