// Money documents, their lines and the settlement ledger, subjects, transfers between
// accounts and the arrears report's running totals.
#include "finance/finance_schema.h"

#include <string>

namespace pelor::finance {
namespace {

using store::Sql;

// The month totals of the documents already stored (company month: China Standard Time).
Sql arrearsMonthFill() {
  auto fill = [](const std::string& month) {
    auto of = [&](const char* column) {
      auto text = month;
      text.replace(text.find("DATE"), 4, column);
      return text;
    };
    return "INSERT INTO arrears_month (company_id, side, party_id, month, should_money, "
           "actual_money, discount_money) SELECT company_id, side, party_id, month, SUM(should), "
           "SUM(actual), SUM(discount) FROM (SELECT company_id, CASE WHEN orders_type IN "
           "('sales', 'sales-refund') THEN 1 ELSE 2 END AS side, CASE WHEN orders_type IN "
           "('sales', 'sales-refund') THEN store_id ELSE supplier_id END AS party_id, " +
           of("orders_date") +
           " AS month, CASE WHEN orders_type IN ('sales', 'purchase') THEN orders_total_money "
           "ELSE -orders_total_money END AS should, 0 AS actual, 0 AS discount FROM orders WHERE "
           "void = 0 AND state >= 1 AND orders_type IN ('sales', 'sales-refund', 'purchase', "
           "'purchase-refund') UNION ALL SELECT company_id, CASE WHEN settle_type IN (10, 30, 11) "
           "THEN 1 ELSE 2 END, biz_id, " +
           of("orders_date") +
           ", 0, CASE WHEN settle_type IN (11, 21) THEN -actual_money ELSE actual_money END, "
           "CASE WHEN settle_type IN (10, 20) THEN discount_money WHEN settle_type IN (11, 21) "
           "THEN -discount_money ELSE 0 END FROM settle_orders WHERE void = 0 AND state >= 1 AND "
           "orders_type IN ('receipt', 'payment') AND settle_type IN (10, 30, 11, 20, 40, 21)) x "
           "WHERE party_id <> '' GROUP BY company_id, side, party_id, month";
  };
  return {.sqlite = fill("CAST(strftime('%Y%m', (DATE + 28800000) / 1000, 'unixepoch') AS "
                         "INTEGER)"),
          .postgres = fill("CAST(to_char(TIMESTAMP '1970-01-01' + (DATE + 28800000) * INTERVAL "
                           "'1 millisecond', 'YYYYMM') AS BIGINT)")};
}

}  // namespace

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  return {
      // Money documents (receipts, payments, charge-offs, income and expense), their lines and
      // the ledger of what each applied to an order.
      {16, {Sql::both(R"SQL(
CREATE TABLE settle_orders (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  settle_type BIGINT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL,
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  preset BIGINT NOT NULL DEFAULT 0,
  parent_id TEXT NOT NULL DEFAULT '',
  biz_type BIGINT NOT NULL DEFAULT 0,
  biz_id TEXT NOT NULL DEFAULT '',
  biz_name TEXT NOT NULL DEFAULT '',
  account_id TEXT NOT NULL DEFAULT '',
  account_name TEXT NOT NULL DEFAULT '',
  actual_money BIGINT NOT NULL DEFAULT 0,
  discount_money BIGINT NOT NULL DEFAULT 0,
  chargeoff_money BIGINT NOT NULL DEFAULT 0,
  chargeoff_end BIGINT NOT NULL DEFAULT 0,
  fee_money BIGINT NOT NULL DEFAULT 0,
  subject_id TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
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
CREATE UNIQUE INDEX settle_orders_number ON settle_orders(company_id, orders_type, orders_no);
CREATE INDEX settle_orders_by_date ON settle_orders(company_id, orders_type, void, orders_date);
CREATE INDEX settle_orders_by_party ON settle_orders(company_id, biz_id, settle_type, void);
CREATE INDEX settle_orders_by_parent ON settle_orders(company_id, parent_id);
CREATE TABLE settle_line (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  settle_orders_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  side TEXT NOT NULL DEFAULT 'target',
  orders_type TEXT NOT NULL DEFAULT '',
  orders_id TEXT NOT NULL DEFAULT '',
  orders_no TEXT NOT NULL DEFAULT '',
  orders_date BIGINT NOT NULL DEFAULT 0,
  orders_goods_cnt BIGINT NOT NULL DEFAULT 0,
  orders_total_money BIGINT NOT NULL DEFAULT 0,
  unsettle_money BIGINT NOT NULL DEFAULT 0,
  settle_money BIGINT NOT NULL DEFAULT 0,
  discount_money BIGINT NOT NULL DEFAULT 0,
  chargeoff_money BIGINT NOT NULL DEFAULT 0,
  settle_state BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX settle_line_lines ON settle_line(company_id, settle_orders_id, seq);
CREATE INDEX settle_line_orders ON settle_line(company_id, orders_id);
CREATE TABLE settle_apply (
  seq BIGINT NOT NULL,
  company_id TEXT NOT NULL,
  settle_orders_id TEXT NOT NULL,
  settle_line_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  orders_id TEXT NOT NULL,
  cash BIGINT NOT NULL DEFAULT 0,
  discount BIGINT NOT NULL DEFAULT 0,
  chargeoff BIGINT NOT NULL DEFAULT 0,
  reverse_of BIGINT,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, seq)
);
CREATE INDEX settle_apply_orders ON settle_apply(company_id, orders_id);
CREATE INDEX settle_apply_documents ON settle_apply(company_id, settle_orders_id);
CREATE INDEX account_flow_source ON account_flow(company_id, source_id);
CREATE INDEX orders_store_report ON orders(company_id, orders_type, void, store_id, orders_date, state, orders_total_money);
CREATE INDEX orders_supplier_report ON orders(company_id, orders_type, void, supplier_id, orders_date, state, orders_total_money);
)SQL")}},
      // Income and expense subjects, and transfers between accounts.
      {17, {Sql::both(R"SQL(
CREATE TABLE subject (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  type TEXT NOT NULL,
  pid TEXT NOT NULL DEFAULT '',
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  direction TEXT NOT NULL,
  child BIGINT NOT NULL DEFAULT 0,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id),
  UNIQUE (company_id, type, code)
);
CREATE INDEX subject_parent ON subject(company_id, pid);
CREATE INDEX settle_orders_subject ON settle_orders(company_id, subject_id);
CREATE TABLE fin_transfer (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL,
  rec_orders_date BIGINT NOT NULL,
  account_id TEXT NOT NULL,
  account_name TEXT NOT NULL DEFAULT '',
  rec_account_id TEXT NOT NULL,
  rec_account_name TEXT NOT NULL DEFAULT '',
  actual_money BIGINT NOT NULL,
  fee_money BIGINT NOT NULL DEFAULT 0,
  fee_paytype BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  remark TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_name TEXT NOT NULL DEFAULT '',
  approve_time BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id),
  UNIQUE (company_id, orders_no)
);
CREATE INDEX fin_transfer_by_date ON fin_transfer(company_id, void, orders_date);
)SQL")}},
      // Per party and company month: what approved orders made owed and what receipts and
      // payments settled, filled from the documents already there.
      {18,
       {Sql::both(R"SQL(
CREATE TABLE arrears_month (
  company_id TEXT NOT NULL,
  side BIGINT NOT NULL,
  party_id TEXT NOT NULL,
  month BIGINT NOT NULL,
  should_money BIGINT NOT NULL DEFAULT 0,
  actual_money BIGINT NOT NULL DEFAULT 0,
  discount_money BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, side, party_id, month)
);
)SQL"),
        arrearsMonthFill()}},
      // The same totals per year, so a long history is read a year to a row; months by month.
      {21, {Sql::both(R"SQL(
CREATE TABLE arrears_year (
  company_id TEXT NOT NULL,
  side BIGINT NOT NULL,
  party_id TEXT NOT NULL,
  year BIGINT NOT NULL,
  should_money BIGINT NOT NULL DEFAULT 0,
  actual_money BIGINT NOT NULL DEFAULT 0,
  discount_money BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, side, party_id, year)
);
INSERT INTO arrears_year (company_id, side, party_id, year, should_money, actual_money,
  discount_money)
SELECT company_id, side, party_id, month / 100, SUM(should_money), SUM(actual_money),
  SUM(discount_money) FROM arrears_month GROUP BY company_id, side, party_id, month / 100;
CREATE INDEX arrears_month_by_month ON arrears_month(company_id, side, month);
)SQL")}},
      // An order's settled sums are read from its ledger rows alone: with the amounts in the index
      // an order settled many times is summed without visiting a table page per row.
      {22, {Sql::both(R"SQL(
DROP INDEX settle_apply_orders;
CREATE INDEX settle_apply_orders ON settle_apply(company_id, orders_id, cash, discount, chargeoff);
)SQL")}},
      // A void reads its document's applications in order, and whether each was reversed
      // already, by key: not through every application the company ever made.
      {43, {Sql::both(R"SQL(
DROP INDEX settle_apply_documents;
CREATE INDEX settle_apply_documents ON settle_apply(company_id, settle_orders_id, seq);
CREATE INDEX settle_apply_reversals ON settle_apply(company_id, reverse_of);
)SQL")}},
  };
}

}  // namespace pelor::finance
