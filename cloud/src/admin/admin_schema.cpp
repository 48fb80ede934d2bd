// The departments members are filed under (members and roles came with the companies).
#include "admin/admin_schema.h"

namespace pelor::admin {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  return {
      // A tree by parent_id; a department with children or members is not deleted.
      {32, {Sql::both(R"SQL(
CREATE TABLE department (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  parent_id TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX department_parent ON department(company_id, parent_id);
)SQL")}},
  };
}

}  // namespace pelor::admin
