#pragma once
// Sign-in sessions: random tokens, stored only as SHA-256 digests, with an expiry; a token
// near its end is replaced once by a new one that the answer carries as `newToken`, and the
// old one then lives only a short grace period for calls already on their way.
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "store/database.h"

namespace pelor::accounts {

struct IssuedToken {
  std::string token;
  int64_t tokenExpired;  // ms since epoch
};

struct Session {
  std::string userId;
  int64_t expires;
  bool renewed = false;  // already replaced by a newer token
};

class SessionService {
 public:
  static constexpr int64_t kLifetimeMs = 7LL * 24 * 3600 * 1000;
  static constexpr int64_t kRenewWithinMs = 24LL * 3600 * 1000;
  static constexpr int64_t kRenewGraceMs = 60 * 1000;

  explicit SessionService(const Clock& clock) : clock_(clock) {}
  IssuedToken issue(store::Connection& conn, const std::string& userId) const;
  // Throws the token-failed or token-expired business error.
  Session authenticate(store::Connection& conn, const std::string& token) const;
  // The same, with `along` read in the same round trip; answers its rows in `alongRows`.
  // `along` names the caller by userOf(token), as the session holds it when the check passes.
  Session authenticate(store::Connection& conn, const std::string& token,
                       const store::Statement& along, store::Rows& alongRows) const;
  // SQL answering the user id of the token's session, with its parameters.
  static store::Statement userOf(const std::string& token);
  // Whether `session` is close enough to its end to be replaced by a new token.
  bool renewalDue(const Session& session) const;
  // The new token replacing `token`, or nothing when another call replaced it first.
  std::optional<IssuedToken> renew(store::Connection& conn, const std::string& token,
                                   const Session& session) const;
  void revoke(store::Connection& conn, const std::string& token) const;
  // Ends every session of the user except the one of `keptToken` (after a password change).
  void endOthers(store::Connection& conn, const std::string& userId,
                 const std::string& keptToken) const;

 private:
  const Clock& clock_;
};

}  // namespace pelor::accounts
