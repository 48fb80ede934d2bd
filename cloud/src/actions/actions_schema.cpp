// The keys of creates that ran, so a repeated call answers the first answer.
#include "actions/actions_schema.h"

namespace pelor::actions {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  return {
      // Keys of creates that ran, so a repeat within the window answers the first answer.
      {12, {Sql::both(R"SQL(
CREATE TABLE idem (
  company_id TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  answer TEXT NOT NULL,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, idem_key)
);
CREATE INDEX idem_time ON idem(create_time);
)SQL")}},
  };
}

}  // namespace pelor::actions
