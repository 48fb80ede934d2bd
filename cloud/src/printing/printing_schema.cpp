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
)SQL")}},
          // Jobs handed to a cloud printer's vendor, kept so a job can be listed and a job sent
          // twice (same task id) prints once; and the codes a cloud printer prints to bind it.
          {28, {store::Sql::both(R"SQL(
CREATE TABLE print_job (
  company_id TEXT NOT NULL,
  _id TEXT NOT NULL,
  printer_id TEXT NOT NULL,
  task_id TEXT NOT NULL,
  print_type TEXT NOT NULL,
  device_id TEXT NOT NULL DEFAULT '',
  document_count BIGINT NOT NULL,
  bytes BIGINT NOT NULL,
  create_uid TEXT NOT NULL,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id),
  UNIQUE (company_id, printer_id, task_id)
);
CREATE INDEX print_job_time ON print_job (company_id, printer_id, create_time);
CREATE TABLE print_verify_code (
  company_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires BIGINT NOT NULL,
  tries BIGINT NOT NULL DEFAULT 0,
  sent_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, device_id)
);
)SQL")}}};
}

}  // namespace pelor::printing
