// Printer records and the company's print templates.
#include "printing/printing_schema.h"

namespace pelor::printing {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  // A printer's device key and verification code are typed columns of their own, so no answer
  // built from `doc` can carry them.
  return {{26, {store::Sql::both(R"SQL(
CREATE TABLE printer (
  company_id TEXT NOT NULL,
  _id TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  state BIGINT NOT NULL DEFAULT 1,
  server_url TEXT NOT NULL DEFAULT '',
  device_id TEXT NOT NULL DEFAULT '',
  device_key TEXT NOT NULL DEFAULT '',
  verify_code TEXT NOT NULL DEFAULT '',
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE print_template (
  company_id TEXT NOT NULL,
  _id TEXT NOT NULL,
  name TEXT NOT NULL,
  state BIGINT NOT NULL DEFAULT 1,
  type TEXT NOT NULL DEFAULT 'standard',
  size_type TEXT NOT NULL DEFAULT '',
  industry TEXT NOT NULL DEFAULT '',
  orders_type TEXT NOT NULL DEFAULT '[]',
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
)SQL")}}};
}

}  // namespace pelor::printing
