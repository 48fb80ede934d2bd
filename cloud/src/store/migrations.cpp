#include "store/migrations.h"

#include <string>
#include <vector>

#include "store/dialect.h"

namespace pelor::store {
namespace {

// One step of the schema's history. Write each part once where both databases accept the text
// (BIGINT, TEXT, JSONB, ON CONFLICT ...) and give each dialect's text side by side where they
// differ (Sql{.sqlite = ..., .postgres = ...}); search indexes come from sql::createSearchIndex
// and sql::foldSearchIndex.
// Per-company tables carry company_id first in their primary and unique keys.
struct Step {
  int version;
  std::vector<Sql> parts;
};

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

// Append new steps at the end; never edit a step that has shipped.
const std::vector<Step>& steps() {
  static const std::vector<Step> all = {
      {1,
       {Sql{.sqlite = R"SQL(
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
)SQL",
            .postgres = R"SQL(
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
CREATE INDEX session_of_user ON session(user_id);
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
)SQL"}}},
      // Expired captchas and scenes are swept when new ones are made.
      {2, {Sql::both(R"SQL(
CREATE INDEX captcha_expires ON captcha(expires);
CREATE INDEX scene_expires ON scene(expires);
)SQL")}},
      // "user" is a reserved word in PostgreSQL; SQLite moves the foreign keys along.
      {3, {Sql::both(R"SQL(ALTER TABLE "user" RENAME TO user_account)SQL")}},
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
      // The goods catalogue, warehouses, the stock ledger's first tables, dictionaries and
      // the counters behind server-issued codes and document numbers.
      {5, {Sql::both(R"SQL(
CREATE TABLE goods (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  pinyin TEXT NOT NULL DEFAULT '',
  search_text TEXT NOT NULL DEFAULT '',
  cid TEXT NOT NULL DEFAULT '',
  brand_id TEXT NOT NULL DEFAULT '',
  supplier_id TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  trace_type BIGINT NOT NULL DEFAULT 0,
  unit TEXT NOT NULL,
  price BIGINT NOT NULL DEFAULT 0,
  market_price BIGINT NOT NULL DEFAULT 0,
  bid_price BIGINT NOT NULL DEFAULT 0,
  min_price BIGINT NOT NULL DEFAULT 0,
  cost_price BIGINT NOT NULL DEFAULT 0,
  sku_diff_price BIGINT NOT NULL DEFAULT 0,
  deleted BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX goods_live_code ON goods(company_id, code) WHERE deleted = 0;
CREATE INDEX goods_list ON goods(company_id, deleted, create_time);
CREATE INDEX goods_by_cid ON goods(company_id, cid);
CREATE INDEX goods_by_brand ON goods(company_id, brand_id);
CREATE TABLE goods_sku (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL,
  scale BIGINT NOT NULL,
  price BIGINT NOT NULL DEFAULT 0,
  market_price BIGINT NOT NULL DEFAULT 0,
  bid_price BIGINT NOT NULL DEFAULT 0,
  min_price BIGINT NOT NULL DEFAULT 0,
  code TEXT NOT NULL DEFAULT '',
  seq BIGINT NOT NULL,
  doc TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX goods_sku_goods ON goods_sku(company_id, goods_id, seq);
CREATE INDEX goods_sku_code ON goods_sku(company_id, code);
CREATE TABLE goods_category (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  pid TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE goods_brand (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE goods_unit (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE goods_prop (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE TABLE warehouse (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  state BIGINT NOT NULL DEFAULT 1,
  state_before_lock BIGINT,
  is_default BIGINT NOT NULL DEFAULT 0,
  deleted BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX warehouse_live_name ON warehouse(company_id, name) WHERE deleted = 0;
CREATE TABLE stock (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  warehouse_id TEXT NOT NULL,
  remain_count BIGINT NOT NULL DEFAULT 0,
  holding_count BIGINT NOT NULL DEFAULT 0,
  cost_price BIGINT NOT NULL DEFAULT 0,
  flow_count BIGINT NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX stock_key ON stock(company_id, goods_id, sku_id, warehouse_id);
CREATE INDEX stock_warehouse ON stock(company_id, warehouse_id);
CREATE TABLE stock_flow (
  company_id TEXT NOT NULL,
  stock_id TEXT NOT NULL,
  n BIGINT NOT NULL,
  stock_orders_id TEXT NOT NULL,
  stock_line_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL,
  warehouse_id TEXT NOT NULL,
  opt_type BIGINT NOT NULL,
  qty BIGINT NOT NULL,
  balance_after BIGINT NOT NULL,
  cost_price BIGINT NOT NULL,
  cost_amount BIGINT NOT NULL,
  orders_date BIGINT NOT NULL,
  reverse_of BIGINT,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, stock_id, n)
);
CREATE INDEX stock_flow_goods ON stock_flow(company_id, goods_id, create_time);
CREATE INDEX stock_flow_orders ON stock_flow(company_id, stock_orders_id);
CREATE TABLE stock_orders (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL,
  stk_type BIGINT NOT NULL,
  warehouse_id TEXT NOT NULL,
  warehouse_name TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  origin_kind TEXT NOT NULL DEFAULT 'user',
  rel_orders_type TEXT NOT NULL DEFAULT '',
  rel_orders_id TEXT NOT NULL DEFAULT '',
  rel_orders_no TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  approved_name TEXT NOT NULL DEFAULT '',
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX stock_orders_no ON stock_orders(company_id, orders_no);
CREATE TABLE stock_orders_goods (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  goods_id TEXT NOT NULL DEFAULT '',
  sku_id TEXT NOT NULL DEFAULT '',
  goods_name TEXT NOT NULL DEFAULT '',
  goods_unit TEXT NOT NULL DEFAULT '',
  unit_scale BIGINT NOT NULL DEFAULT 1000,
  goods_cnt BIGINT NOT NULL DEFAULT 0,
  base_cnt BIGINT NOT NULL DEFAULT 0,
  goods_price BIGINT NOT NULL DEFAULT 0,
  total_money BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX stock_orders_goods_orders ON stock_orders_goods(company_id, orders_id, seq);
CREATE TABLE dict (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  state BIGINT NOT NULL DEFAULT 1,
  builtin BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX dict_code ON dict(company_id, code);
CREATE TABLE dict_item (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  value TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  sort BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX dict_item_code ON dict_item(company_id, code, sort);
CREATE TABLE code_counter (
  company_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  period_key TEXT NOT NULL,
  last_seq BIGINT NOT NULL,
  PRIMARY KEY (company_id, kind, period_key)
);
)SQL")}},
      // Substring search over goods names, codes, barcodes and pinyin initials.
      {6, {sql::createSearchIndex(kGoodsSearch)}},
      // Customers and suppliers with their groups and tags, cash and bank accounts with their
      // money ledger. Balances of parties and accounts are summed from ledgers when read.
      {7,
       {Sql::both(R"SQL(
CREATE TABLE store (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  pinyin TEXT NOT NULL DEFAULT '',
  search_text TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  create_mid TEXT NOT NULL DEFAULT '',
  sale_grade BIGINT NOT NULL DEFAULT 0,
  sale_discount_rate BIGINT NOT NULL DEFAULT 1000,
  max_debt_amount BIGINT NOT NULL DEFAULT 0,
  initial_arrears BIGINT NOT NULL DEFAULT 0,
  cate_path TEXT NOT NULL DEFAULT '',
  deleted BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX store_code ON store(company_id, code);
CREATE INDEX store_owner ON store(company_id, create_mid);
CREATE INDEX store_time ON store(company_id, create_time);
CREATE TABLE store_tag (
  company_id TEXT NOT NULL,
  store_id TEXT NOT NULL,
  tag_id TEXT NOT NULL,
  PRIMARY KEY (company_id, store_id, tag_id)
);
CREATE INDEX store_tag_tag ON store_tag(company_id, tag_id);
CREATE TABLE supplier (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  pinyin TEXT NOT NULL DEFAULT '',
  search_text TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 1,
  sale_mid TEXT NOT NULL DEFAULT '',
  max_debt_amount BIGINT NOT NULL DEFAULT 0,
  initial_arrears BIGINT NOT NULL DEFAULT 0,
  deleted BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX supplier_code ON supplier(company_id, code);
CREATE INDEX supplier_time ON supplier(company_id, create_time);
CREATE TABLE category (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  type TEXT NOT NULL,
  pid TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX category_type ON category(company_id, type, pid);
CREATE TABLE tag (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  type TEXT NOT NULL,
  pid TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX tag_type ON tag(company_id, type);
CREATE TABLE account (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  state BIGINT NOT NULL DEFAULT 1,
  preset BIGINT NOT NULL DEFAULT 0,
  begin_balance BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id),
  UNIQUE (company_id, code)
);
CREATE TABLE account_flow (
  seq BIGINT NOT NULL,
  company_id TEXT NOT NULL,
  account_id TEXT NOT NULL,
  source_type TEXT NOT NULL,
  source_id TEXT NOT NULL,
  receipt_delta BIGINT NOT NULL DEFAULT 0,
  payment_delta BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, seq)
);
CREATE INDEX account_flow_account ON account_flow(company_id, account_id, seq);
)SQL"),
        sql::createSearchIndex(kStoreSearch), sql::createSearchIndex(kSupplierSearch)}},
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
      // The live customers and suppliers of a company, newest first, counted and paged from
      // the index alone.
      {9, {Sql::both(R"SQL(
CREATE INDEX store_live ON store(company_id, deleted, create_time, _id);
CREATE INDEX supplier_live ON supplier(company_id, deleted, create_time, _id);
)SQL")}},
      // Trade documents and their lines, numbering rules, company settings and column themes,
      // and held orders.
      {10, {Sql::both(R"SQL(
CREATE TABLE orders (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL,
  state BIGINT NOT NULL DEFAULT 0,
  prev_state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  store_id TEXT NOT NULL DEFAULT '',
  supplier_id TEXT NOT NULL DEFAULT '',
  party_name TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  create_mid TEXT NOT NULL DEFAULT '',
  create_mname TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_name TEXT NOT NULL DEFAULT '',
  approve_time BIGINT NOT NULL DEFAULT 0,
  prepare_id TEXT NOT NULL DEFAULT '',
  deliver_type BIGINT NOT NULL DEFAULT 0,
  deliver_date BIGINT NOT NULL DEFAULT 0,
  reason_type BIGINT NOT NULL DEFAULT 0,
  has_trace BIGINT NOT NULL DEFAULT 0,
  remark TEXT NOT NULL DEFAULT '',
  goods_total_count BIGINT NOT NULL DEFAULT 0,
  goods_original_money BIGINT NOT NULL DEFAULT 0,
  goods_discount_money BIGINT NOT NULL DEFAULT 0,
  goods_total_money BIGINT NOT NULL DEFAULT 0,
  orders_extend_fee BIGINT NOT NULL DEFAULT 0,
  orders_discount_money BIGINT NOT NULL DEFAULT 0,
  orders_total_money BIGINT NOT NULL DEFAULT 0,
  settle_money BIGINT NOT NULL DEFAULT 0,
  settle_discount_money BIGINT NOT NULL DEFAULT 0,
  settle_chargeoff_money BIGINT NOT NULL DEFAULT 0,
  settle_state BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX orders_number ON orders(company_id, orders_type, orders_no);
CREATE INDEX orders_by_date ON orders(company_id, orders_type, void, orders_date);
CREATE INDEX orders_by_store ON orders(company_id, orders_type, store_id, void, orders_date);
CREATE INDEX orders_by_supplier ON orders(company_id, orders_type, supplier_id, void, orders_date);
CREATE INDEX orders_by_maker ON orders(company_id, orders_type, create_uid, void, orders_date);
CREATE TABLE orders_goods (
  line_id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  orders_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  goods_id TEXT NOT NULL DEFAULT '',
  goods_sku_id TEXT NOT NULL DEFAULT '',
  goods_name TEXT NOT NULL DEFAULT '',
  goods_unit TEXT NOT NULL DEFAULT '',
  unit_scale BIGINT NOT NULL DEFAULT 1000,
  goods_cnt BIGINT NOT NULL DEFAULT 0,
  base_cnt BIGINT NOT NULL DEFAULT 0,
  goods_price BIGINT NOT NULL DEFAULT 0,
  goods_ori_price BIGINT NOT NULL DEFAULT 0,
  goods_rate BIGINT NOT NULL DEFAULT 0,
  total_money BIGINT NOT NULL DEFAULT 0,
  total_ori_money BIGINT NOT NULL DEFAULT 0,
  gift BIGINT NOT NULL DEFAULT 0,
  reverse BIGINT NOT NULL DEFAULT 0,
  biz_type TEXT NOT NULL DEFAULT '',
  trace_type BIGINT NOT NULL DEFAULT 0,
  stock_base_cnt BIGINT NOT NULL DEFAULT 0,
  sales_goods_cnt BIGINT NOT NULL DEFAULT 0,
  cost_price BIGINT NOT NULL DEFAULT 0,
  doc TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY (company_id, line_id)
);
CREATE INDEX orders_goods_lines ON orders_goods(company_id, orders_id, seq);
CREATE INDEX orders_goods_goods ON orders_goods(company_id, goods_id, orders_id);
CREATE TABLE bill_no_rule (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  name TEXT NOT NULL,
  prefix TEXT NOT NULL,
  rule TEXT NOT NULL,
  set_num BIGINT NOT NULL,
  init_seq_no BIGINT NOT NULL,
  seq BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id),
  UNIQUE (company_id, orders_type)
);
CREATE TABLE setting (
  company_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  data TEXT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, kind, name)
);
CREATE TABLE pending_orders (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  create_uid TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  data TEXT NOT NULL,
  create_date BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX pending_orders_owner ON pending_orders(company_id, create_uid, orders_type);
)SQL")}},
      // Sales areas (a tree), prices agreed with a customer, and the last price per party.
      {11, {Sql::both(R"SQL(
CREATE TABLE area (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'area',
  pid TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  sort BIGINT NOT NULL DEFAULT 0,
  state BIGINT NOT NULL DEFAULT 1,
  doc TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE INDEX area_parent ON area(company_id, pid);
CREATE TABLE store_price (
  company_id TEXT NOT NULL,
  store_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  scale BIGINT NOT NULL DEFAULT 1000,
  price BIGINT NOT NULL DEFAULT 0,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, store_id, goods_id, sku_id, unit)
);
CREATE TABLE party_price (
  company_id TEXT NOT NULL,
  party_type BIGINT NOT NULL,
  party_id TEXT NOT NULL DEFAULT '',
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  last_price BIGINT NOT NULL DEFAULT 0,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, party_type, party_id, goods_id, sku_id)
);
)SQL")}},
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
      // Stock warnings of a goods: thresholds in thousandths of the base unit, days before a
      // batch's expiry.
      {14, {Sql::both(R"SQL(
ALTER TABLE goods ADD COLUMN stock_warning_enable BIGINT NOT NULL DEFAULT 0;
ALTER TABLE goods ADD COLUMN stock_threshold_max BIGINT NOT NULL DEFAULT 0;
ALTER TABLE goods ADD COLUMN stock_threshold_min BIGINT NOT NULL DEFAULT 0;
ALTER TABLE goods ADD COLUMN bn_warning BIGINT NOT NULL DEFAULT 0;
)SQL")}},
      // Transfers between warehouses and stock-takings, with their lines.
      {15, {Sql::both(R"SQL(
CREATE TABLE transfer_orders (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL,
  out_warehouse_id TEXT NOT NULL,
  out_warehouse_name TEXT NOT NULL DEFAULT '',
  into_warehouse_id TEXT NOT NULL,
  into_warehouse_name TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  orders_goods_count BIGINT NOT NULL DEFAULT 0,
  orders_total_money BIGINT NOT NULL DEFAULT 0,
  remark TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_name TEXT NOT NULL DEFAULT '',
  approve_time BIGINT NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX transfer_orders_no ON transfer_orders(company_id, orders_no);
CREATE INDEX transfer_orders_date ON transfer_orders(company_id, orders_date);
CREATE TABLE invetak_orders (
  _id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL,
  warehouse_id TEXT NOT NULL,
  warehouse_name TEXT NOT NULL DEFAULT '',
  state BIGINT NOT NULL DEFAULT 0,
  void BIGINT NOT NULL DEFAULT 0,
  overage_money BIGINT NOT NULL DEFAULT 0,
  shortage_money BIGINT NOT NULL DEFAULT 0,
  overage_count BIGINT NOT NULL DEFAULT 0,
  shortage_count BIGINT NOT NULL DEFAULT 0,
  remark TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_name TEXT NOT NULL DEFAULT '',
  approve_time BIGINT NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, _id)
);
CREATE UNIQUE INDEX invetak_orders_no ON invetak_orders(company_id, orders_no);
CREATE INDEX invetak_orders_date ON invetak_orders(company_id, orders_date);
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
      // Order lines by goods: every saved line landed on a leaf page of its own goods, so a
      // 350-line save rewrote hundreds of scattered index pages. Nothing reads lines by goods
      // alone; the goods filter of the order list probes each order's lines instead.
      // The order lists sort by date and then id: with the id in the index a page reads only
      // its own rows instead of every match of the range.
      {19, {Sql::both(R"SQL(
DROP INDEX orders_goods_goods;
DROP INDEX orders_by_date;
DROP INDEX orders_by_store;
DROP INDEX orders_by_supplier;
CREATE INDEX orders_by_date ON orders(company_id, orders_type, void, orders_date, _id);
CREATE INDEX orders_by_store ON orders(company_id, orders_type, store_id, void, orders_date, _id);
CREATE INDEX orders_by_supplier ON orders(company_id, orders_type, supplier_id, void, orders_date, _id);
)SQL")}},
      // How many option combinations each goods unfolds into, so the stock overview by SKU is paged
      // in SQL; filled from the combination keys the goods already carry.
      {20,
       {Sql{.sqlite = R"SQL(
ALTER TABLE goods ADD COLUMN sku_count BIGINT NOT NULL DEFAULT 1;
UPDATE goods SET sku_count = MAX(1, (SELECT COUNT(*) FROM json_each(goods.doc, '$.sku_keys')))
  WHERE json_valid(doc) AND json_type(doc, '$.sku_keys') = 'object';
)SQL",
            .postgres = R"SQL(
ALTER TABLE goods ADD COLUMN sku_count BIGINT NOT NULL DEFAULT 1;
UPDATE goods SET sku_count = GREATEST(1, (SELECT COUNT(*) FROM jsonb_object_keys(doc::jsonb -> 'sku_keys')))
  WHERE jsonb_typeof(doc::jsonb -> 'sku_keys') = 'object';
)SQL"}}},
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
      // The ledger keyed by document first: a posting's movements land side by side instead of
      // one per record all over the key's pages (a 350-line document rewrote ~540 scattered
      // pages of it), and the key also serves the reads by document, so that index goes. Two
      // postings can still not give a record the same number: both update the record's row.
      {23,
       {Sql{.sqlite = R"SQL(
CREATE TABLE stock_flow_by_document (
  company_id TEXT NOT NULL,
  stock_id TEXT NOT NULL,
  n BIGINT NOT NULL,
  stock_orders_id TEXT NOT NULL,
  stock_line_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL,
  warehouse_id TEXT NOT NULL,
  opt_type BIGINT NOT NULL,
  qty BIGINT NOT NULL,
  balance_after BIGINT NOT NULL,
  cost_price BIGINT NOT NULL,
  cost_amount BIGINT NOT NULL,
  orders_date BIGINT NOT NULL,
  reverse_of BIGINT,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, stock_orders_id, stock_id, n)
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
      // Keyword searches on PostgreSQL compare a stored lower-cased copy of the search text
      // (ILIKE lower-cased every hit of every search again).
      {24,
       {sql::foldSearchIndex(kGoodsSearch), sql::foldSearchIndex(kStoreSearch),
        sql::foldSearchIndex(kSupplierSearch)}},
      // Price rows are looked up by code only when they have one; most have none, and each
      // goods saved wrote all of its code-less rows into one spot of the index.
      {25, {Sql::both(R"SQL(
DROP INDEX goods_sku_code;
CREATE INDEX goods_sku_code ON goods_sku(company_id, code) WHERE code <> '';
)SQL")}},
  };
  return all;
}

// The version lives where each database keeps such things: SQLite's header, a table on PostgreSQL.
void setVersion(Connection& conn, int version) {
  if (conn.dialect() == Dialect::Sqlite)
    conn.executeScript("PRAGMA user_version = " + std::to_string(version));
  else
    conn.execute("UPDATE schema_version SET version = ?", {int64_t{version}});
}

}  // namespace

int latestSchemaVersion() { return steps().back().version; }

int schemaVersion(Connection& conn) {
  if (conn.dialect() == Dialect::Sqlite)
    return static_cast<int>(conn.queryOne("PRAGMA user_version")->integer("user_version"));
  auto row = conn.queryOne("SELECT version FROM schema_version");
  return row ? static_cast<int>(row->integer("version")) : 0;
}

void migrate(Database& db, int upTo) {
  auto conn = db.acquire();
  if (db.dialect() == Dialect::Postgres) {
    // Servers starting together: the lock makes the second wait and then find nothing to do.
    inTransaction(*conn, Connection::TxMode::Write, [&] {
      conn->executeScript(
          "SELECT pg_advisory_xact_lock(7240);"
          "CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL);"
          "INSERT INTO schema_version SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version)");
    });
  }
  for (const auto& step : steps()) {
    if (step.version > upTo) break;
    inTransaction(*conn, Connection::TxMode::Write, [&] {
      if (db.dialect() == Dialect::Postgres)
        conn->executeScript("SELECT pg_advisory_xact_lock(7240)");
      if (schemaVersion(*conn) >= step.version) return;
      for (const auto& part : step.parts) conn->executeScript(part.in(db.dialect()));
      setVersion(*conn, step.version);
    });
  }
}

}  // namespace pelor::store
