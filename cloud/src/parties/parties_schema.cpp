// Customers and suppliers with their groups, tags and search indexes. Its first step
// (version 7) also made the cash and bank accounts with their money ledger.
#include "parties/parties_schema.h"

#include <string>

#include "goods/goods_schema.h"

namespace pelor::parties {
namespace {

// Customer groups and tags are both named records of a type, under an optional parent.
std::string groupTable(const std::string& name) {
  return "CREATE TABLE " + name +
         " (\n  _id TEXT NOT NULL,\n  company_id TEXT NOT NULL,\n  type TEXT NOT NULL,\n  pid TEXT "
         "NOT NULL DEFAULT '',\n  name TEXT NOT NULL,\n  sort BIGINT NOT NULL DEFAULT 0,\n  state "
         "BIGINT NOT NULL DEFAULT 1,\n  doc TEXT NOT NULL DEFAULT '{}',\n  create_time BIGINT NOT "
         "NULL,\n  update_time BIGINT NOT NULL,\n  PRIMARY KEY (company_id, _id)\n);\n";
}

}  // namespace

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  namespace sql = store::sql;
  using goods::kGoodsSearch;
  return {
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
)SQL" + groupTable("category") +
                  "CREATE INDEX category_type ON category(company_id, type, pid);\n" +
                  groupTable("tag") + R"SQL(CREATE INDEX tag_type ON tag(company_id, type);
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
      // The live customers and suppliers of a company, newest first, counted and paged from
      // the index alone.
      {9, {Sql::both(R"SQL(
CREATE INDEX store_live ON store(company_id, deleted, create_time, _id);
CREATE INDEX supplier_live ON supplier(company_id, deleted, create_time, _id);
)SQL")}},
      // Keyword searches on PostgreSQL compare a stored lower-cased copy of the search text
      // (ILIKE lower-cased every hit of every search again).
      {24,
       {sql::foldSearchIndex(kGoodsSearch), sql::foldSearchIndex(kStoreSearch),
        sql::foldSearchIndex(kSupplierSearch)}},
  };
}

}  // namespace pelor::parties
