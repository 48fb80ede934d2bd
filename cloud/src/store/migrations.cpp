#include "store/migrations.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace pelor::store {
namespace {

struct Migration {
  int version;
  const char* sql;
};

// Append new steps at the end; never edit a step that has shipped.
const std::vector<Migration>& steps() {
  static const std::vector<Migration> all = {
      {1, R"SQL(
CREATE TABLE user (
  _id TEXT PRIMARY KEY,
  username TEXT COLLATE NOCASE UNIQUE,
  mobile TEXT UNIQUE,
  email TEXT COLLATE NOCASE UNIQUE,
  password_hash TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '',
  username_confirmed INTEGER NOT NULL DEFAULT 0,
  password_confirmed INTEGER NOT NULL DEFAULT 0,
  mobile_confirmed INTEGER NOT NULL DEFAULT 0,
  weixin_confirmed INTEGER NOT NULL DEFAULT 0,
  state INTEGER NOT NULL DEFAULT 1,
  default_company_id TEXT,
  create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL
);
CREATE TABLE session (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES user(_id),
  expires INTEGER NOT NULL,
  create_time INTEGER NOT NULL
);
CREATE INDEX session_user ON session(user_id);
CREATE TABLE captcha (
  device_id TEXT NOT NULL,
  scene TEXT NOT NULL,
  code TEXT NOT NULL,
  expires INTEGER NOT NULL,
  PRIMARY KEY (device_id, scene)
);
CREATE TABLE login_failure (
  account TEXT NOT NULL,
  device_id TEXT NOT NULL,
  time INTEGER NOT NULL
);
CREATE INDEX login_failure_key ON login_failure(account, device_id, time);
CREATE TABLE sms_code (
  mobile TEXT NOT NULL,
  scene TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires INTEGER NOT NULL,
  tries INTEGER NOT NULL DEFAULT 0,
  sent_time INTEGER NOT NULL,
  PRIMARY KEY (mobile, scene)
);
CREATE TABLE sms_send (
  device_id TEXT NOT NULL,
  mobile TEXT NOT NULL,
  time INTEGER NOT NULL
);
CREATE INDEX sms_send_device ON sms_send(device_id, time);
CREATE TABLE company (
  _id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  creator_uid TEXT NOT NULL,
  time_zone TEXT NOT NULL DEFAULT 'Asia/Shanghai',
  doc TEXT NOT NULL DEFAULT '{}',
  create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL
);
CREATE TABLE member (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES company(_id),
  user_id TEXT REFERENCES user(_id),
  name TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  user_state INTEGER NOT NULL DEFAULT 1,
  platforms TEXT NOT NULL DEFAULT '["mp","pc"]',
  role_ids TEXT NOT NULL DEFAULT '[]',
  permissions TEXT NOT NULL DEFAULT '[]',
  dept_ids TEXT NOT NULL DEFAULT '[]',
  deleted INTEGER NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL
);
CREATE UNIQUE INDEX member_user ON member(company_id, user_id) WHERE user_id IS NOT NULL;
CREATE INDEX member_of_user ON member(user_id);
CREATE TABLE role (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL REFERENCES company(_id),
  name TEXT NOT NULL,
  state INTEGER NOT NULL DEFAULT 1,
  permissions TEXT NOT NULL DEFAULT '[]',
  doc TEXT NOT NULL DEFAULT '{}',
  create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE scene (
  _id TEXT PRIMARY KEY,
  scene TEXT NOT NULL,
  company_id TEXT,
  owner_uid TEXT,
  user_id TEXT,
  state INTEGER NOT NULL DEFAULT 0,
  message TEXT NOT NULL DEFAULT '',
  data TEXT NOT NULL DEFAULT '{}',
  expires INTEGER NOT NULL,
  create_time INTEGER NOT NULL
);
)SQL"},
      // Expired captchas and scenes are swept when new ones are made.
      {2, R"SQL(
CREATE INDEX captcha_expires ON captcha(expires);
CREATE INDEX scene_expires ON scene(expires);
)SQL"},
  };
  return all;
}

void runScript(Connection& conn, const std::string& script) {
  // Our own fixed scripts: split on ";" at line ends, so no statement is built from input.
  std::size_t start = 0;
  while (start < script.size()) {
    auto end = script.find(";\n", start);
    if (end == std::string::npos) end = script.size();
    auto statement = script.substr(start, end - start);
    if (statement.find_first_not_of(" \n\t") != std::string::npos) conn.execute(statement);
    start = end + 2;
  }
}

}  // namespace

int latestSchemaVersion() { return steps().back().version; }

void migrate(Database& db) {
  auto conn = db.acquire();
  for (const auto& step : steps()) {
    inTransaction(*conn, Connection::TxMode::Write, [&] {
      int current =
          static_cast<int>(conn->queryOne("PRAGMA user_version")->integer("user_version"));
      if (current >= step.version) return;
      runScript(*conn, step.sql);
      conn->execute("PRAGMA user_version = " + std::to_string(step.version));
    });
  }
}

}  // namespace pelor::store
