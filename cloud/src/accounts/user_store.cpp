/*
 * Reads and writes the user_account table, one parameterized statement per function, on the
 * caller's connection. Lookups answer std::nullopt, an empty JSON object or an empty string when
 * no row matches. userInfoStatement and the Statement overload of userInfo let the user be named
 * by a SQL expression, such as SessionService::userOf. This lets a profile read travel in the same
 * round trip as a session check.
 */
#include "accounts/user_store.h"

#include "core/ids.h"

namespace pelor::accounts {

std::optional<LoginUser> findForLogin(store::Connection& conn, const std::string& field,
                                      const std::string& value) {
  // The column name comes from this fixed choice, never from the request.
  std::string column = field == "mobile" ? "mobile" : field == "email" ? "email" : "username";
  auto row = conn.queryOne(
      "SELECT _id, password_hash, state, password_confirmed FROM user_account WHERE " + column +
          " = ?",
      {value});
  if (!row) return std::nullopt;
  // active is true only for state 1, and passwordConfirmed only for a column value of 1.
  return LoginUser{row->text("_id"), row->text("password_hash"), row->integer("state") == 1,
                   row->integer("password_confirmed") == 1};
}

std::optional<std::string> userIdByUsername(store::Connection& conn, const std::string& username) {
  auto row = conn.queryOne("SELECT _id FROM user_account WHERE username = ?", {username});
  if (!row) return std::nullopt;
  return row->text("_id");
}

std::string createUser(store::Connection& conn, const NewUser& user, int64_t now) {
  auto id = newId(now);
  // An empty mobile is stored as NULL rather than "". password_confirmed is 1 only when a hash is
  // given, and every new row starts with state 1.
  conn.execute(
      "INSERT INTO user_account (_id, username, mobile, password_hash, nickname, "
      "username_confirmed, "
      "password_confirmed, mobile_confirmed, state, create_time, update_time) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
      {id, user.username, user.mobile.empty() ? store::Value(nullptr) : store::Value(user.mobile),
       user.passwordHash, user.nickname, int64_t{user.usernameConfirmed},
       int64_t{!user.passwordHash.empty()}, int64_t{user.mobileConfirmed}, now, now});
  return id;
}

bool usernameTaken(store::Connection& conn, const std::string& username) {
  return conn.queryOne("SELECT 1 AS x FROM user_account WHERE username = ?", {username})
      .has_value();
}

bool usernameTakenByOther(store::Connection& conn, const std::string& username,
                          const std::string& userId) {
  // The user's own row is excluded, so keeping one's current name does not count as taken.
  return conn
      .queryOne("SELECT 1 AS x FROM user_account WHERE username = ? AND _id <> ?",
                {username, userId})
      .has_value();
}

void resetLogin(store::Connection& conn, const std::string& userId, const std::string& username,
                const std::string& passwordHash, int64_t now) {
  // Both the name and the password are marked confirmed; the row's other columns stay as they are.
  conn.execute(
      "UPDATE user_account SET username = ?, password_hash = ?, username_confirmed = 1, "
      "password_confirmed = 1, update_time = ? WHERE _id = ?",
      {username, passwordHash, now, userId});
}

bool mobileTaken(store::Connection& conn, const std::string& mobile) {
  return conn.queryOne("SELECT 1 AS x FROM user_account WHERE mobile = ?", {mobile}).has_value();
}

nlohmann::json userInfo(store::Connection& conn, const std::string& userId) {
  // With "?" as the SQL, userInfoStatement builds "... WHERE _id = ?" bound to userId.
  return userInfo(conn, store::Statement{"?", {userId}});
}

store::Statement userInfoStatement(const store::Statement& user) {
  // user.sql is pasted after "_id = ", so it must be a single value expression. For example,
  // userOf gives "_id = (SELECT user_id FROM session WHERE token_hash = ?)" with the token digest
  // as its only parameter.
  return {"SELECT _id, nickname, avatar FROM user_account WHERE _id = " + user.sql, user.params};
}

nlohmann::json userInfo(store::Connection& conn, const store::Statement& user) {
  auto read = userInfoStatement(user);
  auto row = conn.queryOne(read.sql, read.params);
  // A missing user answers {} rather than throwing.
  if (!row) return nlohmann::json::object();
  return {{"_id", row->text("_id")},
          {"nickname", row->text("nickname")},
          {"avatar", row->text("avatar")}};
}

nlohmann::json userAccount(store::Connection& conn, const std::string& userId) {
  auto row = conn.queryOne(
      "SELECT _id, avatar, nickname, username, username_confirmed, password_confirmed, mobile, "
      "mobile_confirmed, weixin_confirmed FROM user_account WHERE _id = ?",
      {userId});
  if (!row) return nlohmann::json::object();
  // The confirmed flags become JSON booleans (a column value of 1 gives true), and password_hash
  // is not selected.
  return {{"_id", row->text("_id")},
          {"avatar", row->text("avatar")},
          {"nickname", row->text("nickname")},
          {"username", row->text("username")},
          {"username_confirmed", row->integer("username_confirmed") == 1},
          {"password_confirmed", row->integer("password_confirmed") == 1},
          {"mobile", row->text("mobile")},
          {"mobile_confirmed", row->integer("mobile_confirmed") == 1},
          {"weixin_confirmed", row->integer("weixin_confirmed") == 1}};
}

std::string passwordHashOf(store::Connection& conn, const std::string& userId) {
  auto row = conn.queryOne("SELECT password_hash FROM user_account WHERE _id = ?", {userId});
  // An empty string stands for a missing user.
  return row ? row->text("password_hash") : std::string();
}

std::optional<std::string> defaultCompanyOf(store::Connection& conn, const std::string& userId) {
  auto row = conn.queryOne("SELECT default_company_id FROM user_account WHERE _id = ?", {userId});
  // A NULL default company is answered as std::nullopt, the same as a missing user.
  if (!row || row->isNull("default_company_id")) return std::nullopt;
  return row->text("default_company_id");
}

void setDefaultCompany(store::Connection& conn, const std::string& userId,
                       const std::string& companyId, int64_t now) {
  conn.execute("UPDATE user_account SET default_company_id = ?, update_time = ? WHERE _id = ?",
               {companyId, now, userId});
}

}  // namespace pelor::accounts
