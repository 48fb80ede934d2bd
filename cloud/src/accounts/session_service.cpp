#include "accounts/session_service.h"

#include "core/crypto.h"
#include "core/errors.h"

namespace pelor::accounts {

IssuedToken SessionService::issue(store::Connection& conn, const std::string& userId) const {
  auto now = clock_.nowMs();
  IssuedToken issued{crypto::base64Url(crypto::randomBytes(32)), now + kLifetimeMs};
  conn.execute("DELETE FROM session WHERE user_id = ? AND expires < ?", {userId, now});
  conn.execute(
      "INSERT INTO session (token_hash, user_id, expires, create_time) VALUES (?, ?, ?, ?)",
      {crypto::sha256Hex(issued.token), userId, issued.tokenExpired, now});
  return issued;
}

Session SessionService::authenticate(store::Connection& conn, const std::string& token) const {
  if (token.empty() || token.size() > 512) throw err::tokenFailed();
  auto row = conn.queryOne(
      "SELECT s.user_id, s.expires FROM session s JOIN user_account u ON u._id = s.user_id "
      "WHERE s.token_hash = ? AND u.state = 1",
      {crypto::sha256Hex(token)});
  if (!row) throw err::tokenFailed();
  Session session{row->text("user_id"), row->integer("expires")};
  if (session.expires <= clock_.nowMs()) throw err::tokenExpired();
  return session;
}

bool SessionService::renewalDue(const Session& session) const {
  return session.expires - clock_.nowMs() <= kRenewWithinMs;
}

void SessionService::revoke(store::Connection& conn, const std::string& token) const {
  conn.execute("DELETE FROM session WHERE token_hash = ?", {crypto::sha256Hex(token)});
}

}  // namespace pelor::accounts
