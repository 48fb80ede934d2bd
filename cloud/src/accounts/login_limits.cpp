/*
 * Counts a sign-in's failures within the last hour by account, by device and by client address,
 * each against its own limit. It also records new failures in login_failure and deletes an
 * account's rows.
 */
#include "accounts/login_limits.h"

namespace pelor::accounts {
namespace {

// Issues one COUNT query per key over rows newer than `since`; an aggregate without GROUP BY
// always answers one row, so the dereference holds.
int64_t countSince(store::Connection& conn, const char* column, const std::string& value,
                   int64_t since) {
  // `column` is one of this file's literals, never request text.
  return conn
      .queryOne(std::string("SELECT COUNT(*) AS n FROM login_failure WHERE ") + column +
                    " = ? AND time > ?",
                {value, since})
      ->integer("n");
}

}  // namespace

bool LoginLimits::captchaDue(store::Connection& conn, const SignInAttempt& attempt) const {
  auto since = clock_.nowMs() - kWindowMs;
  // Any single key at its limit is enough, and the later queries are then skipped; three failures
  // on one account from three devices still demand a captcha.
  return countSince(conn, "account", attempt.account, since) >= kPerAccount ||
         countSince(conn, "device_id", attempt.deviceId, since) >= kPerDevice ||
         countSince(conn, "client_ip", attempt.clientAddress, since) >= kPerAddress;
}

void LoginLimits::recordFailure(store::Connection& conn, const SignInAttempt& attempt) const {
  conn.execute(
      "INSERT INTO login_failure (account, device_id, client_ip, time) VALUES (?, ?, ?, ?)",
      {attempt.account, attempt.deviceId, attempt.clientAddress, clock_.nowMs()});
}

void LoginLimits::clearAccount(store::Connection& conn, const std::string& account) const {
  // Removes every row of the account, whatever its age.
  conn.execute("DELETE FROM login_failure WHERE account = ?", {account});
}

}  // namespace pelor::accounts
