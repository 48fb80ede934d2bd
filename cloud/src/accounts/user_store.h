#pragma once
// The `user` table: logins and their profiles. Password hashes never leave this module
// except to the hasher.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/database.h"

namespace pelor::accounts {

struct LoginUser {
  std::string id;
  std::string passwordHash;
  bool active;
  bool passwordConfirmed;
};

struct NewUser {
  std::string username;
  std::string mobile;  // "" for none
  std::string passwordHash;
  std::string nickname;
  bool usernameConfirmed = false;
  bool mobileConfirmed = false;
};

// `field` is one of "username", "mobile", "email".
std::optional<LoginUser> findForLogin(store::Connection& conn, const std::string& field,
                                      const std::string& value);
std::optional<std::string> userIdByUsername(store::Connection& conn, const std::string& username);
std::string createUser(store::Connection& conn, const NewUser& user, int64_t now);
bool usernameTaken(store::Connection& conn, const std::string& username);
// Whether another login than `userId` has that name.
bool usernameTakenByOther(store::Connection& conn, const std::string& username,
                          const std::string& userId);
// Gives a login a new name and password hash (an administrator resetting a login he made).
void resetLogin(store::Connection& conn, const std::string& userId, const std::string& username,
                const std::string& passwordHash, int64_t now);
bool mobileTaken(store::Connection& conn, const std::string& mobile);
// `{ _id, nickname, avatar }`.
nlohmann::json userInfo(store::Connection& conn, const std::string& userId);
// The same read in two halves, for a caller that sends it along with other statements: the
// statement, for a user named by `user` (SQL answering the user's id, with its parameters), and
// the answer read through it.
store::Statement userInfoStatement(const store::Statement& user);
nlohmann::json userInfo(store::Connection& conn, const store::Statement& user);
// The account record of the account page, without any password material.
nlohmann::json userAccount(store::Connection& conn, const std::string& userId);
std::string passwordHashOf(store::Connection& conn, const std::string& userId);
std::optional<std::string> defaultCompanyOf(store::Connection& conn, const std::string& userId);
void setDefaultCompany(store::Connection& conn, const std::string& userId,
                       const std::string& companyId, int64_t now);

}  // namespace pelor::accounts
