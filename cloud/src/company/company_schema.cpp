// The companies' members and roles.
#include "company/company_schema.h"

namespace pelor::company {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  return {
      // Members are per company: their key carries company_id.
      {4,
       {Sql{.sqlite = R"SQL(
CREATE TABLE member_new (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL REFERENCES company(_id),
  user_id TEXT REFERENCES user_account(_id),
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
  update_time INTEGER NOT NULL,
  PRIMARY KEY (company_id, _id)
);
INSERT INTO member_new SELECT _id, company_id, user_id, name, mobile, state, user_state, platforms,
  role_ids, permissions, dept_ids, deleted, doc, create_time, update_time FROM member;
DROP TABLE member;
ALTER TABLE member_new RENAME TO member;
CREATE UNIQUE INDEX member_user ON member(company_id, user_id) WHERE user_id IS NOT NULL;
CREATE INDEX member_of_user ON member(user_id);
)SQL",
            .postgres = R"SQL(
ALTER TABLE member DROP CONSTRAINT member_pkey;
ALTER TABLE member ADD PRIMARY KEY (company_id, _id);
)SQL"}}},
  };
}

}  // namespace pelor::company
