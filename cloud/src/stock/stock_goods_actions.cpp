// stock/goods/* reads: the stock overview by goods and by SKU, one goods' spread over
// warehouses and over SKUs, its record for the goods stock page, and its movement ledger.
#include "stock/stock_goods_actions.h"

#include <climits>
#include <set>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "goods/catalog_lists.h"
#include "goods/goods_search.h"
#include "stock/stock_actions.h"
#include "store/dialect.h"

namespace pelor::stock {

using actions::Call;
using nlohmann::json;

namespace {

// Only the figures of one warehouse when the call names one the member may use.
Scope scopeOf(Call& call) {
  // The warehouse comes from the call's "warehouseId" ("" for all), and the rights come from the
  // acting member.
  Scope scope{call.member->companyId, actions::textField(call.data, "warehouseId"),
              company::WarehouseRights::of(*call.member)};
  // A named warehouse is checked with rights.require before any figure is read. figuresOf still
  // applies the rights filter as well.
  if (!scope.warehouseId.empty()) scope.rights.require(scope.warehouseId);
  return scope;
}

std::string goodsIdOf(Call& call) {
  auto id = actions::textField(call.data, "goodsId");
  // An empty id, an unknown goods or a deleted one all get the same refusal. The goods' state is
  // not checked here.
  if (id.empty() || !call.conn.queryOne(
                        "SELECT 1 AS x FROM goods WHERE company_id = ? AND _id = ? AND deleted = 0",
                        {call.member->companyId, id}))
    throw err::refused("未找到商品信息");
  return id;
}

// One SKU row: the combination's own value of each option attribute.
json skuRow(const json& goods, const Figures& f, const Combination& combo) {
  auto row = stockRow(goods, f);
  row["sku_id"] = combo.skuId;
  row["sku_name"] = combo.name;
  // The combination name is split on '/' by position, one segment per spec_list attribute. With
  // attributes color and size, "red/XL" gives color:[red] and size:[XL]. Once the name runs out,
  // any further attribute gets "". An empty name keeps the goods' own spec_list from stockRow.
  if (!combo.name.empty()) {
    json specs = json::array();
    std::size_t at = 0;
    for (const auto& s : goods.value("spec_list", json::array())) {
      auto end = combo.name.find('/', at);
      specs.push_back(
          {{"name", s.value("name", "")},
           {"values", {combo.name.substr(at, end == std::string::npos ? end : end - at)}}});
      at = end == std::string::npos ? combo.name.size() : end + 1;
    }
    row["spec_list"] = specs;
  }
  return row;
}

json listGoods(Call& call) {
  auto filter = filterOf(call, true);
  auto page = actions::pagingOf(call.data);
  auto params = filter.params;
  params.push_back(page.pageSize);
  params.push_back(page.offset());
  // Pages are ordered by creation time, with _id as tiebreak so equal times still page stably. The
  // pageSize and offset follow the filter parameters, matching LIMIT ? OFFSET ?.
  std::vector<std::string> ids;
  for (const auto& r :
       call.conn.query("SELECT g._id FROM " + filter.from + filter.where +
                           " ORDER BY g.create_time DESC, g._id DESC LIMIT ? OFFSET ?",
                       params))
    ids.push_back(r.text("_id"));
  auto total =
      call.conn.queryOne("SELECT COUNT(*) AS n FROM " + filter.from + filter.where, filter.params)
          ->integer("n");
  // Goods without any record get a zeroed Figures through operator[], so stockRow shows 0 stock
  // priced at the goods' own cost.
  auto figures = figuresOf(call.conn, scopeOf(call), ids, false);
  json rows = json::array();
  for (const auto& goods : goodsRecords(call, ids)) {
    auto row = stockRow(goods, figures[goods.value("_id", "")]);
    stripCosts(call, row);
    rows.push_back(std::move(row));
  }
  return actions::pageAnswer(std::move(rows), total);
}

using Unfolded = std::vector<std::pair<std::string, Combination>>;  // (goods id, combination)

// The page of one SKU: the few goods whose combinations carry its id.
std::pair<Unfolded, int64_t> skuPage(Call& call, GoodsFilter& filter, const actions::Paging& page) {
  // The LIKE on the quoted id only narrows the candidate docs. combinationsOf then keeps exact id
  // matches, discarding docs where the text occurs anywhere else.
  filter.where += " AND g.doc LIKE ? ESCAPE '\\'";
  filter.params.push_back(store::sql::likeAnywhere("\"" + filter.skuId + "\""));
  Unfolded all;
  for (const auto& r : call.conn.query("SELECT g._id, g.doc FROM " + filter.from + filter.where +
                                           " ORDER BY g.create_time DESC, g._id DESC",
                                       filter.params))
    for (auto& combo : combinationsOf(actions::docOf(r.text("doc"))))
      if (combo.skuId == filter.skuId) all.emplace_back(r.text("_id"), std::move(combo));
  Unfolded slice;
  // Every match is read and the page is sliced in memory; the total is the count of all matches.
  for (auto i = static_cast<std::size_t>(page.offset());
       i < all.size() && slice.size() < static_cast<std::size_t>(page.pageSize); ++i)
    slice.push_back(all[i]);
  return {std::move(slice), static_cast<int64_t>(all.size())};
}

// Goods in list order, each unfolded into its `sku_count` combinations: a running sum says where
// each goods' combinations start, so only the goods on the page are read.
std::pair<Unfolded, int64_t> combinationPage(Call& call, const GoodsFilter& filter,
                                             const actions::Paging& page) {
  // The total counts combinations, summing sku_count over the filtered goods.
  auto total =
      call.conn
          .queryOne("SELECT COALESCE(SUM(g.sku_count), 0) AS n FROM " + filter.from + filter.where,
                    filter.params)
          ->integer("n");
  auto params = filter.params;
  params.push_back(page.offset());
  params.push_back(page.offset() + page.pageSize);
  std::vector<std::pair<std::string, int64_t>> goods;  // id, position of its first combination
  // A running sum of sku_count in list order gives upto, and upto - sku_count is the position of
  // the goods' first combination. Only goods overlapping the page are kept. With offset 10,
  // pageSize 10 and sku_counts 6, 8, 5 (firsts 0, 6, 14), the first goods drops (upto 6 ≤ 10) and
  // the other two are read.
  for (const auto& r : call.conn.query(
           "SELECT _id, upto - sku_count AS first FROM (SELECT g._id, g.sku_count, "
           "SUM(g.sku_count) "
           "OVER (ORDER BY g.create_time DESC, g._id DESC ROWS BETWEEN UNBOUNDED PRECEDING AND "
           "CURRENT ROW) AS upto FROM " +
               filter.from + filter.where +
               ") m WHERE upto > ? AND upto - sku_count < ? ORDER BY upto",
           params))
    goods.emplace_back(r.text("_id"), r.integer("first"));
  std::vector<std::string> ids;
  for (const auto& [id, first] : goods) ids.push_back(id);
  auto docs = goodsDocs(call.conn, call.member->companyId, ids);
  Unfolded slice;
  for (const auto& [id, first] : goods) {
    auto at = first;
    // Positions count up from the goods' first index, so only combinations inside [offset, offset
    // + pageSize) enter the slice. In the example, the second goods contributes positions 10 to
    // 13. This lines up only while sku_count matches the count combinationsOf yields.
    for (auto& combo : combinationsOf(docs[id])) {
      if (at >= page.offset() && at < page.offset() + page.pageSize)
        slice.emplace_back(id, std::move(combo));
      ++at;
    }
  }
  return {std::move(slice), total};
}

json listGoodsSkus(Call& call) {
  auto filter = filterOf(call, true);
  auto page = actions::pagingOf(call.data);
  auto [slice, total] =
      filter.skuId.empty() ? combinationPage(call, filter, page) : skuPage(call, filter, page);
  std::vector<std::string> ids;
  // A goods' combinations sit next to each other in the slice, so comparing with the last id is
  // enough to list each goods once.
  for (const auto& [id, combo] : slice)
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  auto figures = figuresOf(call.conn, scopeOf(call), ids, true);
  auto records = goodsRecordsById(call, ids);
  json rows = json::array();
  for (const auto& [id, combo] : slice) {
    // A goods that goodsRecordsById did not return is skipped, so a page can hold fewer rows than
    // its share of the total.
    if (!records.count(id)) continue;
    auto row = skuRow(records[id], figures[id + "|" + combo.skuId], combo);
    stripCosts(call, row);
    rows.push_back(std::move(row));
  }
  return actions::pageAnswer(std::move(rows), total);
}

json getGoodsDetail(Call& call) {
  auto goodsId = goodsIdOf(call);
  auto skuId = actions::textField(call.data, "goodsSkuId");
  // goodsIdOf has confirmed the goods exists; at(0) throws if readGoods still answers nothing.
  auto goods = goodsRecords(call, {goodsId}).at(0);
  json out = json::object();
  for (const char* field : {"_id", "name", "code", "img", "unit", "unit_list", "stock_unit", "spec",
                            "spec_list", "trace_type", "cost_price"})
    if (goods.contains(field)) out[field] = goods[field];
  auto docs = goodsDocs(call.conn, call.member->companyId, {goodsId});
  out["sku_id"] = skuId;
  // Without a goodsSkuId, sku_name is "". For a given id it is the combination's name, or "" when
  // the goods no longer has that combination.
  out["sku_name"] = skuId.empty() ? "" : skuNameOf(combinationsOf(docs[goodsId]), skuId);
  auto w = call.conn.queryOne(
      "SELECT stock_warning_enable, stock_threshold_max, stock_threshold_min, bn_warning FROM "
      "goods WHERE company_id = ? AND _id = ?",
      {call.member->companyId, goodsId});
  // The thresholds are stored in thousandths, like quantities. The row is read without a check
  // because goodsIdOf found it.
  out["stock_warning_enable"] = w->integer("stock_warning_enable") == 1;
  out["stock_threshold_max"] = money::storedToQty(w->integer("stock_threshold_max"));
  out["stock_threshold_min"] = money::storedToQty(w->integer("stock_threshold_min"));
  out["bn_warning"] = w->integer("bn_warning");
  return out;
}

// One row per live warehouse holding a record of the goods (or of one SKU).
json getGoodsStockData(Call& call) {
  auto goodsId = goodsIdOf(call);
  auto scope = scopeOf(call);
  auto skuId = actions::textField(call.data, "goodsSkuId");
  auto permitted = scope.rights.filter("s.warehouse_id");
  // The filters are appended in the order of their parameters: company, goods, rights, then the
  // optional SKU and warehouse.
  std::string where = permitted.sql;
  store::Params params{scope.companyId, goodsId};
  params.insert(params.end(), permitted.params.begin(), permitted.params.end());
  if (!skuId.empty()) {
    where += " AND s.sku_id = ?";
    params.push_back(skuId);
  }
  if (!scope.warehouseId.empty()) {
    where += " AND s.warehouse_id = ?";
    params.push_back(scope.warehouseId);
  }
  auto goodsCost = call.conn
                       .queryOne("SELECT cost_price FROM goods WHERE company_id = ? AND _id = ?",
                                 {scope.companyId, goodsId})
                       ->integer("cost_price");
  std::vector<std::string> order;
  std::map<std::string, json> names;
  std::map<std::string, Figures> byWarehouse;
  std::map<std::string, int64_t> holding;
  // The inner join drops records in deleted warehouses. Rows for every SKU add up per warehouse,
  // listed with the default warehouse first, then by creation.
  for (const auto& r : call.conn.query(
           "SELECT s.warehouse_id, w.name, s.remain_count, s.holding_count, s.cost_price FROM "
           "stock s JOIN warehouse w ON w.company_id = s.company_id AND w._id = s.warehouse_id "
           "AND w.deleted = 0 WHERE s.company_id = ? AND s.goods_id = ?" +
               where + " ORDER BY w.is_default DESC, w.create_time, w._id",
           params)) {
    auto id = r.text("warehouse_id");
    if (!byWarehouse.count(id)) order.push_back(id);
    names[id] = r.text("name");
    auto& f = byWarehouse[id];
    f.remain += r.integer("remain_count");
    f.value += money::mulDiv(r.integer("remain_count"), r.integer("cost_price"), 1000);
    holding[id] += r.integer("holding_count");
  }
  json rows = json::array();
  for (const auto& id : order) {
    const auto& f = byWarehouse[id];
    // The cost is value × 1000 / remain, so 3000 over 2500 gives 1200. A zero remain falls back to
    // the goods' cost_price column.
    auto cost =
        f.remain != 0 ? money::mulDiv(static_cast<int64_t>(f.value), 1000, f.remain) : goodsCost;
    json row = {{"warehouse_id", id},
                {"warehouse_name", names[id]},
                {"stock_num", money::storedToQty(f.remain - holding[id])},
                {"remain_count", money::storedToQty(f.remain)},
                {"holding_count", money::storedToQty(holding[id])},
                {"cost_price", money::storedToFen(cost)},
                {"cost_amount", money::storedToFen(static_cast<int64_t>(f.value))}};
    stripCosts(call, row);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The records of one warehouse; with `allSku` also every current combination without one.
json getGoodsSkuStockData(Call& call) {
  auto goodsId = goodsIdOf(call);
  auto scope = scopeOf(call);
  auto combos = combinationsOf(goodsDocs(call.conn, scope.companyId, {goodsId})[goodsId]);
  auto goods =
      call.conn.queryOne("SELECT unit, cost_price FROM goods WHERE company_id = ? AND _id = ?",
                         {scope.companyId, goodsId});
  json rows = json::array();
  std::set<std::string> held;
  // Records are only listed when a warehouse is named. Without one, the answer holds just the
  // allSku rows, or nothing.
  if (!scope.warehouseId.empty())
    for (const auto& r : call.conn.query(
             "SELECT _id, sku_id, remain_count, holding_count, cost_price FROM stock WHERE "
             "company_id = ? AND goods_id = ? AND warehouse_id = ? ORDER BY create_time, _id",
             {scope.companyId, goodsId, scope.warehouseId})) {
      auto skuId = r.text("sku_id");
      held.insert(skuId);
      auto remain = r.integer("remain_count"), hold = r.integer("holding_count");
      rows.push_back({{"stock_id", r.text("_id")},
                      {"sku_id", skuId},
                      {"sku_name", skuNameOf(combos, skuId)},
                      {"unit", goods->text("unit")},
                      {"stock_num", money::storedToQty(remain - hold)},
                      {"remain_count", money::storedToQty(remain)},
                      {"holding_count", money::storedToQty(hold)},
                      {"cost_price", money::storedToFen(r.integer("cost_price"))},
                      {"cost_amount",
                       money::storedToFen(money::mulDiv(remain, r.integer("cost_price"), 1000))},
                      {"expire", !hasCombination(combos, skuId)}});
    }
  // Each current combination without a record in that warehouse gets a zero row priced at the
  // goods' cost. The empty combination is shown as "默认".
  if (actions::flagField(call.data, "allSku"))
    for (const auto& combo : combos) {
      if (held.count(combo.skuId)) continue;
      rows.push_back({{"stock_id", ""},
                      {"sku_id", combo.skuId},
                      {"sku_name", combo.name.empty() ? "默认" : combo.name},
                      {"unit", goods->text("unit")},
                      {"stock_num", 0},
                      {"remain_count", 0},
                      {"holding_count", 0},
                      {"cost_price", money::storedToFen(goods->integer("cost_price"))},
                      {"cost_amount", 0},
                      {"expire", false}});
    }
  for (auto& row : rows) stripCosts(call, row);
  return rows;
}

// Booked movements, newest first, each with the balance of its record after it and the name of
// its specification.
json listGoodsStream(Call& call) {
  auto goodsId = goodsIdOf(call);
  auto scope = scopeOf(call);
  auto permitted = scope.rights.filter("f.warehouse_id");
  std::string where = " WHERE f.company_id = ? AND f.goods_id = ?" + permitted.sql;
  store::Params params{scope.companyId, goodsId};
  params.insert(params.end(), permitted.params.begin(), permitted.params.end());
  if (auto skuId = actions::textField(call.data, "goodsSkuId"); !skuId.empty()) {
    where += " AND f.sku_id = ?";
    params.push_back(skuId);
  }
  if (!scope.warehouseId.empty()) {
    where += " AND f.warehouse_id = ?";
    params.push_back(scope.warehouseId);
  }
  // INT64_MIN marks an absent stockType, so any other value, 0 included, filters on opt_type.
  if (auto type = actions::integerField(call.data, "stockType", INT64_MIN); type != INT64_MIN) {
    where += " AND f.opt_type = ?";
    params.push_back(type);
  }
  // The inner join keeps only movements whose stock document is found. The left join keeps
  // movements whose warehouse row is gone, naming them from the name stored on the document.
  const std::string from =
      " FROM stock_flow f JOIN stock_orders o ON o.company_id = f.company_id AND "
      "o._id = f.stock_orders_id LEFT JOIN warehouse w ON w.company_id = f.company_id AND "
      "w._id = f.warehouse_id";
  // The count is taken before the page parameters are appended, so it runs with the filter
  // parameters alone.
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + from + where, params)->integer("n");
  auto combos = combinationsOf(goodsDocs(call.conn, scope.companyId, {goodsId})[goodsId]);
  auto page = actions::pagingOf(call.data);
  params.push_back(page.pageSize);
  params.push_back(page.offset());
  json rows = json::array();
  // The ordering breaks ties on creation time by document id and then by line number n, so pages
  // stay stable.
  for (const auto& r : call.conn.query(
           "SELECT f.stock_orders_id, f.opt_type, f.qty, f.balance_after, f.orders_date, "
           "f.sku_id, o.orders_no, o.rel_orders_id, o.rel_orders_no, o.rel_orders_type, o.doc, "
           "COALESCE(w.name, o.warehouse_name) AS warehouse_name" +
               from + where +
               " ORDER BY f.create_time DESC, f.stock_orders_id DESC, f.n DESC LIMIT ? OFFSET ?",
           params)) {
    // goods_cnt is the movement's quantity and diff_cnt is its record's balance_after, both
    // converted from thousandths.
    json row = {{"_id", r.text("stock_orders_id")},
                {"orders_no", r.text("orders_no")},
                {"orders_date", r.integer("orders_date")},
                {"warehouse_name", r.text("warehouse_name")},
                {"opt_type", r.integer("opt_type")},
                {"sku_id", r.text("sku_id")},
                {"sku_name", skuNameOf(combos, r.text("sku_id"))},
                {"rel_orders_id", r.text("rel_orders_id")},
                {"rel_orders_no", r.text("rel_orders_no")},
                {"rel_orders_type", r.text("rel_orders_type")},
                {"goods_cnt", money::storedToQty(r.integer("qty"))},
                {"diff_cnt", money::storedToQty(r.integer("balance_after"))}};
    auto doc = actions::docOf(r.text("doc"));
    // A hand-made document has no party: the row then carries none.
    if (auto party = doc.find("rel_extend");
        party != doc.end() && party->is_object() && !party->empty())
      row["rel_extend"] = std::move(*party);
    rows.push_back(std::move(row));
  }
  return actions::pageAnswer(std::move(rows), total);
}

}  // namespace

GoodsFilter filterOf(Call& call, bool enabledOnly, bool withKeyword) {
  const auto& company = call.member->companyId;
  // The keyword is only passed when withKeyword is set; otherwise keywordSource gets "".
  auto source = goods::keywordSource(call.conn.dialect(),
                                     withKeyword ? actions::keywordField(call.data) : "");
  GoodsFilter filter{source.from,
                     " WHERE g.company_id = ? AND g.deleted = 0",
                     {company},
                     actions::idField(call.data, "goodsSkuId")};
  // Naming one goods skips the enabled-state condition, even when enabledOnly is set.
  if (auto goodsId = actions::textField(call.data, "goodsId"); !goodsId.empty()) {
    // The goods page asks for one goods, whatever its state.
    filter.where += " AND g._id = ?";
    filter.params.push_back(goodsId);
  } else if (enabledOnly) {
    filter.where += " AND g.state = 1";
  }
  if (auto cid = actions::textField(call.data, "cid"); !cid.empty()) {
    auto subtree = goods::categorySubtree(call.conn, company, cid);
    // A category with no subtree is still filtered on its own id.
    if (subtree.empty()) subtree.push_back(cid);
    filter.where += " AND g.cid IN (" + placeholders(subtree.size()) + ")";
    filter.params.insert(filter.params.end(), subtree.begin(), subtree.end());
  }
  // The keyword condition goes last, and its parameters are appended after all the others to match
  // its placeholders.
  filter.where += source.condition.sql;
  filter.params.insert(filter.params.end(), source.condition.params.begin(),
                       source.condition.params.end());
  return filter;
}

void registerStockGoodsActions(actions::ActionTable& table) {
  using actions::Tx;
  // Every read needs the "stock-query" right and export needs "stock-goods-export". All of them
  // run in read transactions, and registerStockGoodsChanges adds the remaining actions.
  auto query = actions::anyOf({"stock-query"});
  table.add("stock/goods/listGoods", query, Tx::Read, listGoods);
  table.add("stock/goods/listGoodsSkus", query, Tx::Read, listGoodsSkus);
  table.add("stock/goods/getGoodsDetail", query, Tx::Read, getGoodsDetail);
  table.add("stock/goods/getGoodsStockData", query, Tx::Read, getGoodsStockData);
  table.add("stock/goods/getGoodsSkuStockData", query, Tx::Read, getGoodsSkuStockData);
  table.add("stock/goods/listGoodsStream", query, Tx::Read, listGoodsStream);
  table.add("stock/goods/exportGoods", actions::anyOf({"stock-goods-export"}), Tx::Read,
            exportGoods);
  registerStockGoodsChanges(table);
}

}  // namespace pelor::stock
