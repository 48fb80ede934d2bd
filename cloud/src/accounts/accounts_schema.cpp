// The sign-in side's tables: accounts, sessions, captchas, SMS codes and sign-in limits. Its
// first step (version 1) also made the companies, members, roles and phone scenes.
#include "accounts/accounts_schema.h"

#include <regex>
#include <utility>

namespace pelor::accounts {
namespace {

// The first step was written for each database apart: SQLite's text is PostgreSQL's with
// SQLite's names of the types (INTEGER, TEXT for JSONB, TEXT COLLATE NOCASE for CITEXT), "user"
// unquoted and without the extension.
store::Sql sqliteTyped(const std::string& postgres) {
  auto sqlite =
      std::regex_replace(postgres, std::regex("CREATE EXTENSION IF NOT EXISTS citext;\n"), "");
  for (const auto& [from, to] : {std::pair{"\"user\"", "user"},
                                 {"CITEXT", "TEXT COLLATE NOCASE"},
                                 {"JSONB", "TEXT"},
                                 {"\\bBIGINT\\b", "INTEGER"}})
    sqlite = std::regex_replace(sqlite, std::regex(from), to);
  return {.sqlite = sqlite, .postgres = postgres};
}

}  // namespace

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  return {
      // Accounts, their sessions, captchas, SMS codes and sign-in failures; companies,
      // members and roles; the phone's sign-in scenes.
      {1,
       {sqliteTyped(R"SQL(
CREATE EXTENSION IF NOT EXISTS citext;
CREATE TABLE "user" (
  _id TEXT PRIMARY KEY,
  username CITEXT UNIQUE,
  mobile TEXT UNIQUE,
  email CITEXT UNIQUE,
  password_hash TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '',
  username_confirmed BIGINT NOT NULL DEFAULT 0,
  password_confirmed BIGINT NOT NULL DEFAULT 0,
  mobile_confirmed BIGINT NOT NULL DEFAULT 0,
  weixin_confirmed BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  default_company_id TEXT,
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL
);
CREATE TABLE session (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES "user"(_id),
  expires BIGINT NOT NULL,
  create_time BIGINT NOT NULL
);
CREATE TABLE captcha (
  device_id TEXT NOT NULL,
  scene TEXT NOT NULL,
  code TEXT NOT NULL,
  expires BIGINT NOT NULL,
  PRIMARY KEY (device_id, scene)
);
CREATE TABLE login_failure (
  account TEXT NOT NULL,
  device_id TEXT NOT NULL,
  time BIGINT NOT NULL
);
CREATE INDEX login_failure_key ON login_failure(account, device_id, time);
CREATE TABLE sms_code (
  mobile TEXT NOT NULL,
  scene TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires BIGINT NOT NULL,
  tries BIGINT NOT NULL DEFAULT 0,
  sent_time BIGINT NOT NULL,
  PRIMARY KEY (mobile, scene)
);
CREATE TABLE sms_send (
  device_id TEXT NOT NULL,
  mobile TEXT NOT NULL,
  time BIGINT NOT NULL
);
CREATE INDEX sms_send_device ON sms_send(device_id, time);
CREATE TABLE company (
  _id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  creator_uid TEXT NOT NULL,
  time_zone TEXT NOT NULL DEFAULT 'Asia/Shanghai',
  doc JSONB NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL
);
CREATE TABLE member (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES company(_id),
  user_id TEXT REFERENCES "user"(_id),
  name TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  user_state BIGINT NOT NULL DEFAULT 1,
  platforms TEXT NOT NULL DEFAULT '["mp","pc"]',
  role_ids TEXT NOT NULL DEFAULT '[]',
  permissions TEXT NOT NULL DEFAULT '[]',
  dept_ids TEXT NOT NULL DEFAULT '[]',
  deleted BIGINT NOT NULL DEFAULT 0,
  doc JSONB NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL
);
CREATE UNIQUE INDEX member_user ON member(company_id, user_id) WHERE user_id IS NOT NULL;
CREATE INDEX member_of_user ON member(user_id);
CREATE TABLE role (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL REFERENCES company(_id),
  name TEXT NOT NULL,
  state BIGINT NOT NULL DEFAULT 1,
  permissions TEXT NOT NULL DEFAULT '[]',
  doc JSONB NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE scene (
  _id TEXT PRIMARY KEY,
  scene TEXT NOT NULL,
  company_id TEXT,
  owner_uid TEXT,
  user_id TEXT,
  state BIGINT NOT NULL DEFAULT 0,
  message TEXT NOT NULL DEFAULT '',
  data TEXT NOT NULL DEFAULT '{}',
  expires BIGINT NOT NULL,
  create_time BIGINT NOT NULL
);
)SQL"),
        // session_user is a reserved word in PostgreSQL.
        Sql{.sqlite = "CREATE INDEX session_user ON session(user_id);",
            .postgres = "CREATE INDEX session_of_user ON session(user_id);"}}},
      // Expired captchas and scenes are swept when new ones are made.
      {2, {Sql::both(R"SQL(
CREATE INDEX captcha_expires ON captcha(expires);
CREATE INDEX scene_expires ON scene(expires);
)SQL")}},
      // "user" is a reserved word in PostgreSQL; SQLite moves the foreign keys along.
      {3, {Sql::both(R"SQL(ALTER TABLE "user" RENAME TO user_account)SQL")}},
      // Limits keyed by what a caller cannot choose (account, address, mobile, company), a
      // renewed session marked so it is renewed once, and indexes for the periodic sweep.
      {8, {Sql::both(R"SQL(
ALTER TABLE login_failure ADD COLUMN client_ip TEXT NOT NULL DEFAULT '';
CREATE INDEX login_failure_account ON login_failure(account, time);
CREATE INDEX login_failure_device ON login_failure(device_id, time);
CREATE INDEX login_failure_ip ON login_failure(client_ip, time);
CREATE INDEX login_failure_time ON login_failure(time);
ALTER TABLE sms_send ADD COLUMN client_ip TEXT NOT NULL DEFAULT '';
ALTER TABLE sms_send ADD COLUMN company_id TEXT NOT NULL DEFAULT '';
CREATE INDEX sms_send_mobile ON sms_send(mobile, time);
CREATE INDEX sms_send_ip ON sms_send(client_ip, time);
CREATE INDEX sms_send_company ON sms_send(company_id, time);
CREATE INDEX sms_send_time ON sms_send(time);
CREATE INDEX sms_code_expires ON sms_code(expires);
ALTER TABLE session ADD COLUMN renewed BIGINT NOT NULL DEFAULT 0;
CREATE INDEX session_expires ON session(expires);
)SQL")}},
  };
}

}  // namespace pelor::accounts
