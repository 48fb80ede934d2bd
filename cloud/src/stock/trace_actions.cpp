// stock/trace/*: the batch and serial-number ledgers, read for the entry dialogs and the
// ledger pages. Only warehouses the member may use are listed.
#include "actions/params.h"
#include "actions/records.h"
#include "company/warehouse_rights.h"
#include "core/errors.h"
#include "core/money.h"
#include "services/services.h"
#include "stock/stock_orders_read.h"
#include "store/dialect.h"

namespace pelor::stock {
namespace {

using actions::Call;
using nlohmann::json;

// Accumulates an SQL tail that begins with " FROM … WHERE …" together with its positional
// parameters. Each add appends " AND " plus the condition and pushes that condition's parameters,
// so the parameters stay in the order their placeholders appear.
struct Where {
  std::string sql;
  store::Params params;
  void add(const std::string& s, store::Params p) {
    sql += " AND " + s;
    params.insert(params.end(), p.begin(), p.end());
  }
};

// The stock key of a sent SKU: a price row's combination, or the combination itself.
std::string skuKey(Call& call, const std::string& goodsId, const std::string& sent) {
  // An empty sent value gives an empty key. placeFilter still adds the SKU condition with it, so
  // the filter then matches only rows whose sku_id is empty.
  if (sent.empty()) return {};
  // The sent text may be either a goods_sku row id or a sku_id, and a match answers that row's
  // sku_id. With no match the text is used unchanged; for example, "A" with no row filters on
  // sku_id "A".
  auto r = call.conn.queryOne(
      "SELECT sku_id FROM goods_sku WHERE company_id = ? AND goods_id = ? AND (_id = ? OR sku_id "
      "= ?) LIMIT 1",
      {call.member->companyId, goodsId, sent, sent});
  return r ? r->text("sku_id") : sent;
}

// Filters shared by batches and serials (alias t), always within permitted warehouses.
Where placeFilter(Call& call, const char* table) {
  // The ledger table is aliased t. Goods is an inner join, so ledger rows whose goods row is
  // missing never appear. Warehouse is a left join, so warehouse_name may be null.
  Where w{std::string(" FROM ") + table +
              " t JOIN goods g ON g.company_id = t.company_id AND g._id = t.goods_id "
              "LEFT JOIN warehouse w ON w.company_id = t.company_id AND w._id = t.warehouse_id "
              "WHERE t.company_id = ?",
          {call.member->companyId}};
  // The rights condition follows the company condition, and its parameters are appended right
  // after the company id to keep the placeholders aligned.
  auto permitted = company::WarehouseRights::of(*call.member).filter("t.warehouse_id");
  w.sql += permitted.sql;
  w.params.insert(w.params.end(), permitted.params.begin(), permitted.params.end());
  auto warehouseId = actions::textField(call.data, "warehouseId");
  // A requested warehouse only narrows the permitted set; a warehouse outside the rights matches
  // nothing rather than widening the list.
  if (!warehouseId.empty()) w.add("t.warehouse_id = ?", {warehouseId});
  auto goodsId = actions::textField(call.data, "goodsId");
  if (!goodsId.empty()) {
    w.add("t.goods_id = ?", {goodsId});
    // The SKU condition applies only when a goods is also given and goodsSkuId is a string, even
    // an empty one.
    if (call.data.contains("goodsSkuId") && call.data["goodsSkuId"].is_string())
      w.add("t.sku_id = ?", {skuKey(call, goodsId, actions::textField(call.data, "goodsSkuId"))});
  }
  return w;
}

// Builds the goods object from the joined goods columns and the goods doc JSON. img is the first
// entry of imgs, or "" when imgs is absent, empty or not an array. bn_warning is always 0 here.
json goodsJson(const store::Row& r) {
  auto doc = actions::docOf(r.text("goods_doc"));
  auto imgs = doc.value("imgs", json::array());
  return {{"_id", r.text("goods_id")},
          {"name", r.text("goods_name")},
          {"code", r.text("goods_code")},
          {"img", imgs.is_array() && !imgs.empty() ? imgs[0] : json("")},
          {"spec", doc.value("spec", json(""))},
          {"unit", r.text("goods_unit")},
          {"unit_list", doc.value("unit_list", json::array())},
          {"stock_unit", doc.value("stock_unit", json(""))},
          {"bn_warning", 0}};
}

// Select list only; placeFilter's tail begins with " FROM", so the two concatenate into a full
// query.
const char* const kBatchColumns =
    "SELECT t.*, g.name AS goods_name, g.code AS goods_code, g.unit AS goods_unit, g.doc AS "
    "goods_doc, w.name AS warehouse_name";

// expire_date 0 means no expiry. expired is true only for a set expiry before now; for example,
// expire 1000 with now 2000 gives true.
json batchJson(const store::Row& r, int64_t nowMs) {
  auto expire = r.integer("expire_date");
  return {{"_id", r.text("_id")},
          {"bn", r.text("bn")},
          {"goods_id", r.text("goods_id")},
          {"sku_id", r.text("sku_id")},
          {"goods", goodsJson(r)},
          {"warehouse_id", r.text("warehouse_id")},
          {"warehouse_name", r.text("warehouse_name")},
          {"supplier_name", r.text("supplier_name")},
          {"quantity", money::storedToQty(r.integer("quantity"))},
          {"prod_date", r.integer("prod_date")},
          {"expire_date", expire},
          {"period_num", r.integer("period_num")},
          {"state", r.integer("state")},
          {"expired", expire > 0 && expire < nowMs},
          {"create_time", r.integer("create_time")}};
}

json listBatch(Call& call) {
  auto now = call.services.clock.nowMs();
  auto w = placeFilter(call, "batch");
  auto type = actions::textField(call.data, "type");
  // normal means state 1, positive quantity, and no expiry or expiry not yet reached. expire means
  // state 3 or a past expiry. absent means quantity at or below zero. Any other type adds no
  // condition.
  if (type == "normal")
    w.add("t.state = 1 AND t.quantity > 0 AND (t.expire_date = 0 OR t.expire_date >= ?)", {now});
  else if (type == "expire")
    w.add("(t.state = 3 OR (t.expire_date > 0 AND t.expire_date < ?))", {now});
  else if (type == "absent")
    w.add("t.quantity <= 0", {});
  // The default of -1 means no state filter. A given state is ANDed with the type filter, so it
  // can empty a type's result.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0)
    w.add("t.state = ?", {state});
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    // The keyword is searched in both the batch number and the goods name.
    auto hit = store::sql::containsText(call.conn.dialect(), {"t.bn", "g.name"}, keyword);
    w.add(hit.sql, hit.params);
  }
  auto sort = actions::listField(call.data, "sortField");
  // Ascending order needs sortField to have exactly two items with the second "asc". The first
  // item is not read, and the sort column is always create_time.
  bool ascending = sort.size() == 2 && sort[1] == "asc";
  auto page = actions::pagingOf(call.data, 10, 1000);
  // The count uses the same tail and parameters as the page query, taken before LIMIT and OFFSET
  // are added.
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + w.sql, w.params)->integer("n");
  // Works on a copy so LIMIT and OFFSET go last, matching the trailing " LIMIT ? OFFSET ?". t._id
  // breaks ties between equal create_time values.
  auto params = w.params;
  params.push_back(page.pageSize);
  params.push_back(page.offset());
  json rows = json::array();
  for (const auto& r : call.conn.query(
           std::string(kBatchColumns) + w.sql + " ORDER BY t.create_time " +
               (ascending ? "ASC, t._id ASC" : "DESC, t._id DESC") + " LIMIT ? OFFSET ?",
           params))
    rows.push_back(batchJson(r, now));
  return actions::pageAnswer(std::move(rows), total);
}

json queryBatch(Call& call) {
  auto w = placeFilter(call, "batch");
  // The batch number must match exactly, and it is still limited to permitted warehouses and any
  // warehouseId/goodsId in the request.
  w.add("t.bn = ?", {actions::textField(call.data, "keyword", actions::Text::Any)});
  auto r = call.conn.queryOne(std::string(kBatchColumns) + w.sql + " LIMIT 1", w.params);
  // An unknown number answers null rather than an error.
  if (!r) return nullptr;
  return batchJson(*r, call.services.clock.nowMs());
}

// Id lookup through placeFilter, so a record in a warehouse the member may not use reads as
// absent, exactly like a wrong id.
std::optional<store::Row> byId(Call& call, const char* table, const char* columns) {
  auto w = placeFilter(call, table);
  w.add("t._id = ?", {actions::textField(call.data, "id")});
  return call.conn.queryOne(std::string(columns) + w.sql, w.params);
}

json getBatchDetail(Call& call) {
  auto r = byId(call, "batch", kBatchColumns);
  // A missing or non-permitted batch is refused with the not-found message.
  if (!r) throw err::refused("记录不存在");
  auto now = call.services.clock.nowMs();
  auto out = batchJson(*r, now);
  json records = json::array();
  // Movement records come newest first by their sequence column n.
  for (const auto& x : call.conn.query(
           "SELECT stock_orders_id, orders_no, stk_type, type, quantity, create_time FROM "
           "batch_record WHERE company_id = ? AND batch_id = ? ORDER BY n DESC",
           {call.member->companyId, r->text("_id")}))
    records.push_back({{"orders_id", x.text("stock_orders_id")},
                       {"orders_no", x.text("orders_no")},
                       {"stk_type", x.integer("stk_type")},
                       {"type", x.integer("type")},
                       {"quantity", money::storedToQty(x.integer("quantity"))},
                       {"create_time", x.integer("create_time")}});
  out["records"] = std::move(records);
  // The goods' other batches in the same warehouse (every SKU of it).
  json siblings = json::array();
  // This query does not use placeFilter, but it is confined to the batch's own warehouse, which
  // already passed the rights check. Results are oldest first, capped at 100, and exclude the
  // batch itself.
  for (const auto& s : call.conn.query(
           std::string(kBatchColumns) +
               " FROM batch t JOIN goods g ON g.company_id = t.company_id AND g._id = t.goods_id "
               "LEFT JOIN warehouse w ON w.company_id = t.company_id AND w._id = t.warehouse_id "
               "WHERE t.company_id = ? AND t.goods_id = ? AND t.warehouse_id = ? AND t._id <> ? "
               "ORDER BY t.create_time, t.bn, t._id LIMIT 100",
           {call.member->companyId, r->text("goods_id"), r->text("warehouse_id"), r->text("_id")}))
    siblings.push_back(batchJson(s, now));
  out["sibling_batches"] = std::move(siblings);
  return out;
}

// Same select list as kBatchColumns, paired with placeFilter's " FROM" tail.
const char* const kSerialColumns =
    "SELECT t.*, g.name AS goods_name, g.code AS goods_code, g.unit AS goods_unit, g.doc AS "
    "goods_doc, w.name AS warehouse_name";

// spec is placed both nested under goods and flat as goods_spec. The goods code is answered as
// goods_no.
json serialJson(const store::Row& r) {
  auto goods = goodsJson(r);
  return {{"_id", r.text("_id")},
          {"sn", r.text("sn")},
          {"state", r.integer("state")},
          {"goods_id", r.text("goods_id")},
          {"sku_id", r.text("sku_id")},
          {"goods", {{"spec", goods["spec"]}}},
          {"goods_name", r.text("goods_name")},
          {"goods_spec", goods["spec"]},
          {"goods_no", r.text("goods_code")},
          {"warehouse_id", r.text("warehouse_id")},
          {"warehouse_name", r.text("warehouse_name")},
          {"bn", r.text("bn")},
          {"create_time", r.integer("create_time")},
          {"update_time", r.integer("update_time")}};
}

// Unlike batches there is no type filter; only the number keyword and an exact state apply. Rows
// come oldest first with _id breaking ties.
json listSerialNo(Call& call) {
  auto w = placeFilter(call, "serial");
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    auto hit = store::sql::containsText(call.conn.dialect(), {"t.sn"}, keyword);
    w.add(hit.sql, hit.params);
  }
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0)
    w.add("t.state = ?", {state});
  auto page = actions::pagingOf(call.data, 20, 1000);
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + w.sql, w.params)->integer("n");
  auto params = w.params;
  params.push_back(page.pageSize);
  params.push_back(page.offset());
  json rows = json::array();
  for (const auto& r : call.conn.query(
           std::string(kSerialColumns) + w.sql + " ORDER BY t.create_time, t._id LIMIT ? OFFSET ?",
           params))
    rows.push_back(serialJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

// The serial of the goods by exact number; one in stock in another warehouse is not found.
json querySerialNo(Call& call) {
  auto w = placeFilter(call, "serial");
  // The serial number is matched exactly, and the first row found is answered.
  w.add("t.sn = ?", {actions::textField(call.data, "keyword", actions::Text::Any)});
  auto r = call.conn.queryOne(std::string(kSerialColumns) + w.sql + " LIMIT 1", w.params);
  // An unknown serial number answers null rather than an error.
  if (!r) return nullptr;
  return serialJson(*r);
}

json getSerialDetail(Call& call) {
  auto r = byId(call, "serial", kSerialColumns);
  // A missing or non-permitted serial is refused with the not-found message.
  if (!r) throw err::refused("记录不存在");
  auto out = serialJson(*r);
  json records = json::array();
  // Serial movements carry no quantity and come newest first by n.
  for (const auto& x : call.conn.query(
           "SELECT stock_orders_id, orders_no, stk_type, type, create_time FROM serial_record "
           "WHERE company_id = ? AND serial_id = ? ORDER BY n DESC",
           {call.member->companyId, r->text("_id")}))
    records.push_back({{"orders_id", x.text("stock_orders_id")},
                       {"orders_no", x.text("orders_no")},
                       {"stk_type", x.integer("stk_type")},
                       {"type", x.integer("type")},
                       {"create_time", x.integer("create_time")}});
  out["records"] = std::move(records);
  return out;
}

}  // namespace

void registerTraceActions(actions::ActionTable& table) {
  using actions::Tx;
  // All six actions are read-only and open to a member holding any one of these three rights.
  auto readers = actions::anyOf({"stock-query", "stock-into", "stock-out"});
  table.add("stock/trace/listBatch", readers, Tx::Read, listBatch);
  table.add("stock/trace/queryBatch", readers, Tx::Read, queryBatch);
  table.add("stock/trace/getBatchDetail", readers, Tx::Read, getBatchDetail);
  table.add("stock/trace/listSerialNo", readers, Tx::Read, listSerialNo);
  table.add("stock/trace/querySerialNo", readers, Tx::Read, querySerialNo);
  table.add("stock/trace/getSerialDetail", readers, Tx::Read, getSerialDetail);
}

}  // namespace pelor::stock
