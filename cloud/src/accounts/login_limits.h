#pragma once
// Failed sign-ins counted by what a caller cannot choose: the account (over every device)
// and the client address, besides the device. Past any limit a captcha is demanded; a
// missing account is counted like an existing one, so the limits tell nothing either.
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "store/database.h"

namespace pelor::accounts {

struct SignInAttempt {
  std::string account;  // "username:<lower-case name>", "mobile:<number>" …
  std::string deviceId;
  std::string clientAddress;
};

class LoginLimits {
 public:
  static constexpr int64_t kWindowMs = 3600 * 1000;
  static constexpr int kPerAccount = 3;
  static constexpr int kPerDevice = 3;
  static constexpr int kPerAddress = 10;  // several people may sign in behind one address

  explicit LoginLimits(const Clock& clock) : clock_(clock) {}
  bool captchaDue(store::Connection& conn, const SignInAttempt& attempt) const;
  void recordFailure(store::Connection& conn, const SignInAttempt& attempt) const;
  // After a successful sign-in the account starts afresh; the address keeps its count.
  void clearAccount(store::Connection& conn, const std::string& account) const;

 private:
  const Clock& clock_;
};

}  // namespace pelor::accounts
