// The stock documents, the stock ledger, batches, serial numbers, transfers and stock-takings.
#include "stock/stock_schema.h"

#include <string>

namespace pelor::stock {
namespace {

// A transfer's or a stock-taking's header table: its number and date, its `own` columns (one per
// line, each ending in a comma), who made and approved it and when, and its number and date
// indexes.
std::string sheetTable(const std::string& name, const std::string& own) {
  return "CREATE TABLE " + name +
         " (\n  _id TEXT NOT NULL,\n  company_id TEXT NOT NULL,\n  orders_no TEXT NOT NULL,\n  "
         "orders_date BIGINT NOT NULL,\n" +
         own.substr(1) +
         "  remark TEXT NOT NULL DEFAULT '',\n  create_uid TEXT NOT NULL DEFAULT '',\n  "
         "create_uname "
         "TEXT NOT NULL DEFAULT '',\n  approved_uid TEXT NOT NULL DEFAULT '',\n  approved_name "
         "TEXT "
         "NOT NULL DEFAULT '',\n  approve_time BIGINT NOT NULL DEFAULT 0,\n  create_time BIGINT "
         "NOT "
         "NULL,\n  update_time BIGINT NOT NULL,\n  PRIMARY KEY (company_id, _id)\n);\nCREATE "
         "UNIQUE "
         "INDEX " +
         name + "_no ON " + name + "(company_id, orders_no);\nCREATE INDEX " + name + "_date ON " +
         name + "(company_id, orders_date);\n";
}

}  // namespace

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  return {
      // Stock documents name their business party and source lines; batches and serial
      // numbers with their movement records.
      {13, {Sql::both(R"SQL(
ALTER TABLE stock_orders ADD COLUMN biz_type BIGINT NOT NULL DEFAULT 0;
ALTER TABLE stock_orders ADD COLUMN biz_id TEXT NOT NULL DEFAULT '';
ALTER TABLE stock_orders ADD COLUMN biz_name TEXT NOT NULL DEFAULT '';
CREATE INDEX stock_orders_rel ON stock_orders(company_id, rel_orders_id, void);
CREATE INDEX stock_orders_by_date ON stock_orders(company_id, void, orders_date);
ALTER TABLE stock_orders_goods ADD COLUMN src_line_id TEXT NOT NULL DEFAULT '';
ALTER TABLE stock_orders_goods ADD COLUMN trace_type BIGINT NOT NULL DEFAULT 0;
CREATE TABLE batch (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  warehouse_id TEXT NOT NULL,
  bn TEXT NOT NULL,
  prod_date BIGINT NOT NULL DEFAULT 0,
  expire_date BIGINT NOT NULL DEFAULT 0,
  period_num BIGINT NOT NULL DEFAULT 0,
  quantity BIGINT NOT NULL DEFAULT 0,
  supplier_name TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX batch_key ON batch(company_id, goods_id, sku_id, warehouse_id, bn);
CREATE INDEX batch_by_time ON batch(company_id, create_time);
CREATE TABLE batch_record (
  company_id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  n BIGINT NOT NULL,
  stock_orders_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  stk_type BIGINT NOT NULL,
  type BIGINT NOT NULL,
  quantity BIGINT NOT NULL,
  reverse_of BIGINT,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, batch_id, n)
);
CREATE INDEX batch_record_orders ON batch_record(company_id, stock_orders_id);
CREATE TABLE serial (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  warehouse_id TEXT NOT NULL,
  sn TEXT NOT NULL,
  state BIGINT NOT NULL DEFAULT 1,
  bn TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX serial_key ON serial(company_id, goods_id, sn);
CREATE INDEX serial_by_place ON serial(company_id, goods_id, warehouse_id, state);
CREATE TABLE serial_record (
  company_id TEXT NOT NULL,
  serial_id TEXT NOT NULL,
  n BIGINT NOT NULL,
  stock_orders_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  stk_type BIGINT NOT NULL,
  type BIGINT NOT NULL,
  reverse_of BIGINT,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, serial_id, n)
);
CREATE INDEX serial_record_orders ON serial_record(company_id, stock_orders_id);
)SQL")}},
      // Transfers between warehouses and stock-takings, with their lines.
      {15, {Sql::both(sheetTable("transfer_orders", R"SQL(
  out_warehouse_id TEXT NOT NULL,
  out_warehouse_name TEXT NOT NULL DEFAULT '',
  into_warehouse_id TEXT NOT NULL,
  into_warehouse_name TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  orders_goods_count BIGINT NOT NULL DEFAULT 0,
  orders_total_money BIGINT NOT NULL DEFAULT 0,
)SQL") + sheetTable("invetak_orders", R"SQL(
  warehouse_id TEXT NOT NULL,
  warehouse_name TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  overage_money BIGINT NOT NULL DEFAULT 0,
  shortage_money BIGINT NOT NULL DEFAULT 0,
  overage_count BIGINT NOT NULL DEFAULT 0,
  shortage_count BIGINT NOT NULL DEFAULT 0,
)SQL") + R"SQL(
CREATE TABLE sheet_orders_goods (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  orders_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  goods_sku_id TEXT NOT NULL DEFAULT '',
  goods_name TEXT NOT NULL DEFAULT '',
  goods_no TEXT NOT NULL DEFAULT '',
  goods_unit TEXT NOT NULL DEFAULT '',
  unit_scale BIGINT NOT NULL DEFAULT 1000,
  stock_cnt BIGINT NOT NULL DEFAULT 0,
  actual_cnt BIGINT NOT NULL DEFAULT 0,
  goods_cnt BIGINT NOT NULL DEFAULT 0,
  goods_price BIGINT NOT NULL DEFAULT 0,
  total_money BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX sheet_orders_goods_orders ON sheet_orders_goods(company_id, orders_id, seq);
CREATE INDEX sheet_orders_goods_goods ON sheet_orders_goods(company_id, goods_id);
)SQL")}},
      // The ledger keyed by document first: a posting's movements land side by side instead of
      // one per record all over the key's pages (a 350-line document rewrote ~540 scattered
      // pages of it), and the key also serves the reads by document, so that index goes. Two
      // postings can still not give a record the same number: both update the record's row.
      {23,
       {Sql{.sqlite = R"SQL(
CREATE TABLE stock_flow_by_document (
)SQL" + std::string(kStockFlowColumns) +
                      R"SQL(  PRIMARY KEY (company_id, stock_orders_id, stock_id, n)
);
INSERT INTO stock_flow_by_document (company_id, stock_id, n, stock_orders_id, stock_line_id,
  goods_id, sku_id, warehouse_id, opt_type, qty, balance_after, cost_price, cost_amount,
  orders_date, reverse_of, create_time)
SELECT company_id, stock_id, n, stock_orders_id, stock_line_id, goods_id, sku_id, warehouse_id,
  opt_type, qty, balance_after, cost_price, cost_amount, orders_date, reverse_of, create_time
FROM stock_flow ORDER BY rowid;
DROP TABLE stock_flow;
ALTER TABLE stock_flow_by_document RENAME TO stock_flow;
CREATE INDEX stock_flow_goods ON stock_flow(company_id, goods_id, create_time);
)SQL",
            .postgres = R"SQL(
ALTER TABLE stock_flow DROP CONSTRAINT stock_flow_pkey;
ALTER TABLE stock_flow ADD PRIMARY KEY (company_id, stock_orders_id, stock_id, n);
DROP INDEX stock_flow_orders;
)SQL"}}},
  };
}

}  // namespace pelor::stock
