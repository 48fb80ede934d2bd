// Delivery orders and their waybills, sender addresses, waybill templates and the one-time
// states of courier authorisations.
#include "delivery/delivery_schema.h"

namespace pelor::delivery {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  // Weight is kept in grams and volume in litres (thousandths of the page's kg and m³), the
  // express fee in tenths of a fen like all money. A removed waybill stays, marked, so its
  // number is never taken for the order again. An authorisation state is known only by its
  // digest and names the company it binds to.
  return {{31, {store::Sql::both(R"SQL(
CREATE TABLE deliver_orders (
  company_id TEXT NOT NULL,
  _id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL,
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  source TEXT NOT NULL DEFAULT 'custom',
  rel_type TEXT NOT NULL DEFAULT '',
  rel_id TEXT NOT NULL DEFAULT '',
  rel_no TEXT NOT NULL DEFAULT '',
  rec_id TEXT NOT NULL DEFAULT '',
  weight BIGINT NOT NULL DEFAULT 0,
  volume BIGINT NOT NULL DEFAULT 0,
  express_code TEXT NOT NULL DEFAULT '',
  express_name TEXT NOT NULL DEFAULT '',
  express_no TEXT NOT NULL DEFAULT '',
  fee_money BIGINT NOT NULL DEFAULT 0,
  fee_paytype BIGINT NOT NULL DEFAULT 1,
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_name TEXT NOT NULL DEFAULT '',
  approve_time BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX deliver_orders_number ON deliver_orders(company_id, orders_no);
CREATE INDEX deliver_orders_by_state ON deliver_orders(company_id, void, state, orders_date);
CREATE INDEX deliver_orders_by_sale ON deliver_orders(company_id, rel_id, void);
CREATE TABLE waybill (
  company_id TEXT NOT NULL,
  _id TEXT NOT NULL,
  deliver_orders_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  cp_code TEXT NOT NULL,
  cp_name TEXT NOT NULL,
  waybill_code TEXT NOT NULL,
  print_data TEXT NOT NULL DEFAULT '{}',
  removed BIGINT NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX waybill_by_order ON waybill(company_id, deliver_orders_id, removed, seq);
CREATE TABLE sender_address (
  company_id TEXT NOT NULL,
  _id TEXT NOT NULL,
  contact TEXT NOT NULL,
  mobile TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  addressfull TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE waybill_template (
  company_id TEXT NOT NULL,
  _id TEXT NOT NULL,
  name TEXT NOT NULL,
  cp_code TEXT NOT NULL,
  cp_name TEXT NOT NULL,
  layout_id TEXT NOT NULL,
  layout_url TEXT NOT NULL DEFAULT '',
  sender_id TEXT NOT NULL DEFAULT '',
  printer_id TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE courier_grant (
  state_hash TEXT NOT NULL PRIMARY KEY,
  company_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  expires BIGINT NOT NULL
);
CREATE INDEX courier_grant_by_expiry ON courier_grant(expires);
)SQL")}}};
}

}  // namespace pelor::delivery
