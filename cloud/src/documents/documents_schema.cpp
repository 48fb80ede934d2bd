// The trade documents and their lines. Its first step (version 10) also made the numbering
// rules, company settings and held orders.
#include "documents/documents_schema.h"

namespace pelor::documents {

// Never edit a step that has shipped: add a new one (see app/schema.cpp).
std::vector<store::Step> schemaSteps() {
  using store::Sql;
  return {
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
      // A sales refund made from a sale names it, and each of its lines the sale's line it takes
      // back: the sale lists its refunds, and no line is refunded beyond what it sold.
      {29, {Sql::both(R"SQL(
ALTER TABLE orders ADD COLUMN src_orders_id TEXT NOT NULL DEFAULT '';
ALTER TABLE orders_goods ADD COLUMN src_line_id TEXT NOT NULL DEFAULT '';
CREATE INDEX orders_by_source ON orders(company_id, src_orders_id) WHERE src_orders_id <> '';
)SQL")}},
      // The query form filters a date range by state, settle state and maker, and a page of the
      // list counts every match: with those columns in the date index the count reads the index
      // alone instead of each matching row. The wider index serves all the old one did.
      {30, {Sql::both(R"SQL(
DROP INDEX orders_by_date;
CREATE INDEX orders_by_date ON orders(company_id, orders_type, void, orders_date, _id, state, settle_state, create_mid, create_uid);
)SQL")}},
      // The query form's usual filter (states, settle states and salespeople over a date range)
      // counts every match: with those columns ahead of the date each match is one step of a
      // range walk, with no column of the entry to check. The maker closes it so a member who
      // sees only their own documents counts from the index too. The date index still serves
      // the page, which it reads in date order.
      {33, {Sql::both(R"SQL(
CREATE INDEX orders_by_state ON orders(company_id, orders_type, void, state, settle_state, create_mid, orders_date, create_uid);
)SQL")}},
      // A version of each company's documents of a kind, changed in the same transaction by every
      // write to them whoever makes it: a list may keep the count of a filter while the version
      // stands. It starts at a random number, so a database made again never repeats a version
      // a running server has seen.
      {35,
       {Sql{.sqlite = R"SQL(
CREATE TABLE orders_version (
  company_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  version BIGINT NOT NULL,
  PRIMARY KEY (company_id, orders_type)
);
CREATE TRIGGER orders_version_insert AFTER INSERT ON orders BEGIN
  INSERT INTO orders_version (company_id, orders_type, version)
  VALUES (new.company_id, new.orders_type, abs(random() % 4611686018427387904))
  ON CONFLICT (company_id, orders_type) DO UPDATE SET version = version + 1;
END;
CREATE TRIGGER orders_version_update AFTER UPDATE ON orders BEGIN
  INSERT INTO orders_version (company_id, orders_type, version)
  VALUES (new.company_id, new.orders_type, abs(random() % 4611686018427387904))
  ON CONFLICT (company_id, orders_type) DO UPDATE SET version = version + 1;
  INSERT INTO orders_version (company_id, orders_type, version)
  SELECT old.company_id, old.orders_type, abs(random() % 4611686018427387904)
  WHERE old.company_id <> new.company_id OR old.orders_type <> new.orders_type
  ON CONFLICT (company_id, orders_type) DO UPDATE SET version = version + 1;
END;
CREATE TRIGGER orders_version_delete AFTER DELETE ON orders BEGIN
  INSERT INTO orders_version (company_id, orders_type, version)
  VALUES (old.company_id, old.orders_type, abs(random() % 4611686018427387904))
  ON CONFLICT (company_id, orders_type) DO UPDATE SET version = version + 1;
END;
)SQL",
            .postgres = R"SQL(
CREATE TABLE orders_version (
  company_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  version BIGINT NOT NULL,
  PRIMARY KEY (company_id, orders_type)
);
CREATE FUNCTION orders_version_bump(company TEXT, kind TEXT) RETURNS void LANGUAGE sql AS $$
  INSERT INTO orders_version AS v (company_id, orders_type, version)
  VALUES (company, kind, floor(random() * 4611686018427387904)::bigint)
  ON CONFLICT (company_id, orders_type) DO UPDATE SET version = v.version + 1
$$;
CREATE FUNCTION orders_version_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'DELETE' THEN
    PERFORM orders_version_bump(NEW.company_id, NEW.orders_type);
  END IF;
  IF TG_OP = 'DELETE' OR (TG_OP = 'UPDATE' AND (OLD.company_id, OLD.orders_type)
      IS DISTINCT FROM (NEW.company_id, NEW.orders_type)) THEN
    PERFORM orders_version_bump(OLD.company_id, OLD.orders_type);
  END IF;
  RETURN NULL;
END
$$;
CREATE TRIGGER orders_version AFTER INSERT OR UPDATE OR DELETE ON orders
FOR EACH ROW EXECUTE FUNCTION orders_version_changed();
)SQL"}}},
      // The revision of each document, changed by every write to it whoever makes it: a form
      // saved names the revision it was read at, and a document changed since is not replaced.
      {41,
       {Sql{.sqlite = R"SQL(
ALTER TABLE orders ADD COLUMN revision BIGINT NOT NULL DEFAULT 0;
CREATE TRIGGER orders_revision AFTER UPDATE ON orders WHEN new.revision = old.revision BEGIN
  UPDATE orders SET revision = old.revision + 1 WHERE company_id = new.company_id AND _id = new._id;
END;
)SQL",
            .postgres = R"SQL(
ALTER TABLE orders ADD COLUMN revision BIGINT NOT NULL DEFAULT 0;
CREATE FUNCTION orders_revision_next() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.revision := OLD.revision + 1;
  RETURN NEW;
END
$$;
CREATE TRIGGER orders_revision BEFORE UPDATE ON orders
FOR EACH ROW EXECUTE FUNCTION orders_revision_next();
)SQL"}}},
  };
}

}  // namespace pelor::documents
