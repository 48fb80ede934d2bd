// The goods catalogue's tables: goods, their price rows, categories, brands, units and
// properties, agreed and last prices, and the goods search index. Its first step (version 5)
// also made the warehouses, the stock ledger's first tables, dictionaries and the code counters.
#include "goods/goods_schema.h"

#include <string>

#include "stock/stock_schema.h"

namespace pelor::goods {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  namespace sql = store::sql;
  return {
      // The goods catalogue, warehouses, the stock ledger's first tables, dictionaries and
      // the counters behind server-issued codes and document numbers.
      {5,
       {Sql::both(R"SQL(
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
)SQL" + std::string(stock::kStockFlowColumns) +
                  R"SQL(  PRIMARY KEY (company_id, stock_id, n)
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
      // Stock warnings of a goods: thresholds in thousandths of the base unit, days before a
      // batch's expiry.
      {14, {Sql::both(R"SQL(
ALTER TABLE goods ADD COLUMN stock_warning_enable BIGINT NOT NULL DEFAULT 0;
ALTER TABLE goods ADD COLUMN stock_threshold_max BIGINT NOT NULL DEFAULT 0;
ALTER TABLE goods ADD COLUMN stock_threshold_min BIGINT NOT NULL DEFAULT 0;
ALTER TABLE goods ADD COLUMN bn_warning BIGINT NOT NULL DEFAULT 0;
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
      // Price rows are looked up by code only when they have one; most have none, and each
      // goods saved wrote all of its code-less rows into one spot of the index.
      {25, {Sql::both(R"SQL(
DROP INDEX goods_sku_code;
CREATE INDEX goods_sku_code ON goods_sku(company_id, code) WHERE code <> '';
)SQL")}},
      // A version of what each company's goods give a document line (unit, unit list in the
      // doc, trace type, being live), changed in the same transaction by every write that
      // changes it whoever makes it: a document read against the goods before its write checks
      // this one row under the lock instead of its goods. Cost and stock figures leave it.
      {40,
       {Sql{.sqlite = R"SQL(
CREATE TABLE goods_facts_version (
  company_id TEXT NOT NULL PRIMARY KEY,
  version BIGINT NOT NULL
);
CREATE TRIGGER goods_facts_update AFTER UPDATE OF unit, trace_type, deleted, doc ON goods
WHEN old.unit IS NOT new.unit OR old.trace_type IS NOT new.trace_type
  OR old.deleted IS NOT new.deleted OR old.doc IS NOT new.doc
BEGIN
  INSERT INTO goods_facts_version (company_id, version) VALUES (old.company_id, 1)
  ON CONFLICT (company_id) DO UPDATE SET version = version + 1;
END;
CREATE TRIGGER goods_facts_delete AFTER DELETE ON goods BEGIN
  INSERT INTO goods_facts_version (company_id, version) VALUES (old.company_id, 1)
  ON CONFLICT (company_id) DO UPDATE SET version = version + 1;
END;
)SQL",
            .postgres = R"SQL(
CREATE TABLE goods_facts_version (
  company_id TEXT NOT NULL PRIMARY KEY,
  version BIGINT NOT NULL
);
CREATE FUNCTION goods_facts_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO goods_facts_version AS v (company_id, version) VALUES (OLD.company_id, 1)
  ON CONFLICT (company_id) DO UPDATE SET version = v.version + 1;
  RETURN NULL;
END
$$;
CREATE TRIGGER goods_facts_update AFTER UPDATE OF unit, trace_type, deleted, doc ON goods
FOR EACH ROW WHEN (OLD.unit IS DISTINCT FROM NEW.unit OR OLD.trace_type IS DISTINCT FROM
  NEW.trace_type OR OLD.deleted IS DISTINCT FROM NEW.deleted OR OLD.doc IS DISTINCT FROM NEW.doc)
EXECUTE FUNCTION goods_facts_changed();
CREATE TRIGGER goods_facts_delete AFTER DELETE ON goods
FOR EACH ROW EXECUTE FUNCTION goods_facts_changed();
)SQL"}}},
  };
}

}  // namespace pelor::goods
