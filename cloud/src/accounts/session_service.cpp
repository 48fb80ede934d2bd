/*
 * Issues, checks, renews and revokes sign-in sessions in the session table, whose rows are keyed
 * by the SHA-256 hex digest of each token, so the plain token is only ever handed back to the
 * caller. authenticate reads the session, joined to an active user_account, and optionally a
 * caller's own statement in one queryAll round trip. renewalDue and renew swap a token near its
 * end for a fresh one from issue. revoke and endOthers delete rows.
 */
#include "accounts/session_service.h"

#include "core/crypto.h"
#include "core/errors.h"

namespace pelor::accounts {

IssuedToken SessionService::issue(store::Connection& conn, const std::string& userId) const {
  auto now = clock_.nowMs();
  // The token is 32 random bytes in base64url. It expires at now plus kLifetimeMs (seven days),
  // and the row stores only its digest.
  IssuedToken issued{crypto::base64Url(crypto::randomBytes(32)), now + kLifetimeMs};
  conn.execute(
      "INSERT INTO session (token_hash, user_id, expires, create_time) VALUES (?, ?, ?, ?)",
      {crypto::sha256Hex(issued.token), userId, issued.tokenExpired, now});
  return issued;
}

namespace {

store::Statement sessionOf(const std::string& token) {
  return {
      "SELECT s.user_id, s.expires, s.renewed FROM session s JOIN user_account u "
      "ON u._id = s.user_id WHERE s.token_hash = ? AND u.state = 1",
      {crypto::sha256Hex(token)}};
}

}  // namespace

Session SessionService::authenticate(store::Connection& conn, const std::string& token) const {
  store::Rows none;
  return authenticate(conn, token, {}, none);
}

Session SessionService::authenticate(store::Connection& conn, const std::string& token,
                                     const store::Statement& along, store::Rows& alongRows) const {
  // An empty token, or one longer than 512 characters, is refused with the same error as an
  // unknown token, before any hashing or database work.
  if (token.empty() || token.size() > 512) throw err::tokenFailed();
  std::vector<store::Statement> reads{sessionOf(token)};
  if (!along.sql.empty()) reads.push_back(along);
  auto answers = conn.queryAll(reads);
  // No row covers both an unknown token and a user whose state is not 1; both are answered as
  // tokenFailed.
  if (answers.front().empty()) throw err::tokenFailed();
  const auto& row = answers.front().front();
  Session session{row.text("user_id"), row.integer("expires"), row.integer("renewed") == 1};
  if (session.expires <= clock_.nowMs()) throw err::tokenExpired();
  // The caller's rows are handed over only once the session has passed both checks. With no
  // `along` statement, answers holds a single entry.
  if (answers.size() > 1) alongRows = std::move(answers.back());
  return session;
}

store::Statement SessionService::userOf(const std::string& token) {
  return {"(SELECT user_id FROM session WHERE token_hash = ?)", {crypto::sha256Hex(token)}};
}

bool SessionService::renewalDue(const Session& session) const {
  // For example, a session expiring 23 hours from now is within kRenewWithinMs (24 hours) and is
  // due. Once renewed, it is never due again.
  return !session.renewed && session.expires - clock_.nowMs() <= kRenewWithinMs;
}

std::optional<IssuedToken> SessionService::renew(store::Connection& conn, const std::string& token,
                                                 const Session& session) const {
  // The old token's expiry drops to graceEnd unless it is already earlier. With graceEnd 61000, an
  // expires of 50000 stays 50000. `renewed = 0` in the WHERE clause lets only the first of several
  // parallel calls change the row.
  auto graceEnd = clock_.nowMs() + kRenewGraceMs;
  // Marked and shortened in one conditional step: of parallel calls, one renews.
  auto changed = conn.execute(
      "UPDATE session SET renewed = 1, expires = CASE WHEN expires < ? THEN expires ELSE ? END "
      "WHERE token_hash = ? AND renewed = 0",
      {graceEnd, graceEnd, crypto::sha256Hex(token)});
  // No changed row means another call renewed this token first, so no second token is issued.
  if (changed != 1) return std::nullopt;
  return issue(conn, session.userId);
}

void SessionService::revoke(store::Connection& conn, const std::string& token) const {
  conn.execute("DELETE FROM session WHERE token_hash = ?", {crypto::sha256Hex(token)});
}

void SessionService::endOthers(store::Connection& conn, const std::string& userId,
                               const std::string& keptToken) const {
  conn.execute("DELETE FROM session WHERE user_id = ? AND token_hash <> ?",
               {userId, crypto::sha256Hex(keptToken)});
}

}  // namespace pelor::accounts
