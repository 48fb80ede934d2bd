/*
 * Derives the stock pages' figures from the stock records when read, and supplies the goods
 * lookups those pages share. figuresOf sums the records of the warehouses in scope, per goods or
 * per goods and SKU, into available quantity, value at cost and sales at the base-unit price.
 * stockRow turns one Figures into a page row, and stripCosts then removes the cost fields for
 * members without that right. combinationsOf, skuNameOf and hasCombination read a goods doc's
 * option combinations. mixedUnitText writes a quantity in the goods' units.
 */
#include "stock/stock_figures.h"

#include <algorithm>

#include "actions/records.h"
#include "goods/goods_actions.h"
#include "goods/goods_record.h"
#include "goods/goods_store.h"

namespace pelor::stock {
namespace {

using nlohmann::json;

// Divides rounding half away from zero: 7/2 gives (14+2)/4 = 4, and -7/2 gives -4. A zero divisor
// answers 0. The Wide operands let products of quantity and price pass through before the quotient
// is narrowed.
int64_t roundDiv(money::Wide a, money::Wide b) {
  if (b == 0) return 0;
  bool negative = (a < 0) != (b < 0);
  money::Wide ua = a < 0 ? -a : a, ub = b < 0 ? -b : b;
  auto q = static_cast<int64_t>((ua * 2 + ub) / (ub * 2));
  return negative ? -q : q;
}

// Builds the map key shared with callers: with perSku it is "goodsId|skuId", which listGoodsSkus
// rebuilds as id + "|" + skuId to find a row's figures.
std::string key(const std::string& goodsId, const std::string& skuId, bool perSku) {
  return perSku ? goodsId + "|" + skuId : goodsId;
}

}  // namespace

// n = 3 gives "?, ?, ?"; n = 0 gives "", so callers return early on empty id lists rather than
// send "IN ()".
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// Spec entries that are not objects and values that are not strings are skipped. A name only
// becomes a combination when sku_keys maps it to a string id; names without one are dropped.
std::vector<Combination> combinationsOf(const json& doc) {
  std::vector<goods::SpecEntry> specs;
  for (const auto& s : doc.value("spec_list", json::array())) {
    if (!s.is_object()) continue;
    goods::SpecEntry entry;
    for (const auto& v : s.value("values", json::array()))
      if (v.is_string()) entry.values.push_back(v.get<std::string>());
    specs.push_back(std::move(entry));
  }
  auto names = goods::combinationNames(specs);
  if (names.empty()) return {{"", ""}};
  auto keys = doc.value("sku_keys", json::object());
  std::vector<Combination> out;
  for (const auto& name : names) {
    auto it = keys.find(name);
    if (it != keys.end() && it->is_string()) out.push_back({name, it->get<std::string>()});
  }
  return out;
}

bool hasCombination(const std::vector<Combination>& combos, const std::string& skuId) {
  return std::any_of(combos.begin(), combos.end(),
                     [&](const Combination& c) { return c.skuId == skuId; });
}

std::string skuNameOf(const std::vector<Combination>& combos, const std::string& skuId) {
  if (skuId.empty()) return "默认";
  for (const auto& c : combos)
    if (c.skuId == skuId) return c.name;
  return "";
}

std::map<std::string, Figures> figuresOf(store::Connection& conn, const Scope& scope,
                                         const std::vector<std::string>& goodsIds, bool perSku) {
  std::map<std::string, Figures> out;
  if (goodsIds.empty()) return out;
  // The parameter order follows the placeholders: company, then the IN list. The price query runs
  // with just these, and the rights and warehouse parameters are appended after it for the stock
  // query.
  store::Params params{scope.companyId};
  params.insert(params.end(), goodsIds.begin(), goodsIds.end());
  auto in = " IN (" + placeholders(goodsIds.size()) + ")";

  // Sales value per base unit: the combination's base-unit price row, else the plain one.
  std::map<std::string, int64_t> prices;
  // Only price rows in the goods' own unit are joined, so prices are per base unit. Rows arrive by
  // descending seq and later rows overwrite earlier ones, so the lowest seq wins for a repeated
  // goods|sku.
  for (const auto& r :
       conn.query("SELECT s.goods_id, s.sku_id, s.price FROM goods_sku s JOIN goods g ON "
                  "g.company_id = s.company_id AND g._id = s.goods_id AND g.unit = s.unit "
                  "WHERE s.company_id = ? AND s.goods_id" +
                      in + " ORDER BY s.seq DESC",
                  params))
    prices[r.text("goods_id") + "|" + r.text("sku_id")] = r.integer("price");
  // Falls back from the SKU's own price row to the row with an empty sku_id, and then to 0.
  auto priceOf = [&](const std::string& goodsId, const std::string& skuId) -> int64_t {
    if (auto it = prices.find(goodsId + "|" + skuId); it != prices.end()) return it->second;
    if (auto it = prices.find(goodsId + "|"); it != prices.end()) return it->second;
    return 0;
  };

  auto permitted = scope.rights.filter("warehouse_id");
  std::string where = permitted.sql;
  params.insert(params.end(), permitted.params.begin(), permitted.params.end());
  if (!scope.warehouseId.empty()) {
    where += " AND warehouse_id = ?";
    params.push_back(scope.warehouseId);
  }
  for (const auto& r :
       conn.query("SELECT goods_id, sku_id, remain_count, holding_count, cost_price FROM stock "
                  "WHERE company_id = ? AND goods_id" +
                      in + where,
                  params)) {
    auto goodsId = r.text("goods_id"), skuId = r.text("sku_id");
    // The quantity is what is available, remain minus holding, while value and sales below are
    // taken on the full remain_count.
    auto remain = r.integer("remain_count") - r.integer("holding_count");
    auto& f = out[key(goodsId, skuId, perSku)];
    f.any = true;
    f.remain += remain;
    // remain_count is in thousandths, so dividing by 1000 gives tenths of a fen: 2500 (2.5 units)
    // at cost 1200 gives 3000.
    f.value += money::mulDiv(r.integer("remain_count"), r.integer("cost_price"), 1000);
    // Left unscaled, in thousandths times price; stockRow divides by 1000 with rounding.
    f.sales += static_cast<money::Wide>(r.integer("remain_count")) * priceOf(goodsId, skuId);
  }
  return out;
}

json stockRow(const json& goods, const Figures& f) {
  json row = json::object();
  for (const char* field : {"_id", "name", "code", "img", "trace_type", "spec", "spec_list", "unit",
                            "unit_list", "stock_unit", "state"})
    if (goods.contains(field)) row[field] = goods[field];
  auto goodsCost = money::fenToStored(goods.value("cost_price", json(0))).value_or(0);
  auto value = static_cast<int64_t>(f.value);
  auto sales = roundDiv(f.sales, 1000);
  row["stock_num"] = money::storedToQty(f.remain);
  row["cost_price"] =
      money::storedToFen(f.remain != 0 ? roundDiv(f.value * 1000, f.remain) : goodsCost);
  row["cost_amount"] = money::storedToFen(value);
  row["sales_amount"] = money::storedToFen(sales);
  row["profit_amount"] = money::storedToFen(sales - value);
  return row;
}

void stripCosts(const actions::Call& call, json& row) {
  // Members with all rights or the "cost-price" permission keep every field. sales_amount is never
  // removed.
  if (call.member->allRights() || call.member->permissions.count("cost-price")) return;
  for (const char* field : {"cost_price", "cost_amount", "profit_amount"}) row.erase(field);
}

std::vector<json> goodsRecords(actions::Call& call, const std::vector<std::string>& goodsIds) {
  auto rows = goods::readGoods(call.conn,
                               {call.member->companyId, call.baseUrl + "/file/", "",
                                company::WarehouseRights::of(*call.member)},
                               goodsIds);
  for (auto& row : rows) goods::stripPrices(call, row);
  return rows;
}

std::map<std::string, json> goodsRecordsById(actions::Call& call,
                                             std::vector<std::string> goodsIds) {
  // Sorting and unique mean each id is read once; the map keys records by their _id.
  std::sort(goodsIds.begin(), goodsIds.end());
  goodsIds.erase(std::unique(goodsIds.begin(), goodsIds.end()), goodsIds.end());
  std::map<std::string, json> out;
  for (auto& g : goodsRecords(call, goodsIds)) {
    auto id = g.value("_id", "");
    out[id] = std::move(g);
  }
  return out;
}

std::map<std::string, json> goodsDocs(store::Connection& conn, const std::string& companyId,
                                      const std::vector<std::string>& goodsIds) {
  std::map<std::string, json> out;
  if (goodsIds.empty()) return out;
  store::Params params{companyId};
  params.insert(params.end(), goodsIds.begin(), goodsIds.end());
  for (const auto& r : conn.query("SELECT _id, doc FROM goods WHERE company_id = ? AND _id IN (" +
                                      placeholders(goodsIds.size()) + ")",
                                  params))
    out[r.text("_id")] = actions::docOf(r.text("doc"));
  return out;
}

std::string mixedUnitText(int64_t qty, const json& unitList, const std::string& unit) {
  struct U {
    std::string name;
    int64_t scale;
  };
  std::vector<U> units;
  if (unitList.is_array())
    for (const auto& u : unitList) {
      if (!u.is_object()) continue;
      // Scales are stored in thousandths, so a scale that does not parse defaults to one base unit
      // (1000). Non-positive scales are dropped so they can never divide.
      auto scale = money::qtyToStored(u.value("scale", json(1))).value_or(1000);
      if (scale > 0) units.push_back({u.value("unit", ""), scale});
    }
  if (units.empty()) units.push_back({unit, 1000});
  if (qty == 0) return "0" + (unit.empty() ? units.front().name : unit);
  std::sort(units.begin(), units.end(), [](const U& a, const U& b) { return a.scale > b.scale; });
  int64_t rest = qty < 0 ? -qty : qty;
  std::string out = qty < 0 ? "-" : "";
  for (std::size_t i = 0; i < units.size(); ++i) {
    bool last = i + 1 == units.size();
    // Whole counts of the larger units; the smallest keeps the fraction.
    int64_t count = last ? rest : rest / units[i].scale * 1000;
    if (!last) rest -= count / 1000 * units[i].scale;
    auto shown = last ? money::mulDiv(count, 1000, units[i].scale) : count;
    if (shown == 0) continue;
    auto number = money::storedToQty(shown);
    out += number.dump() + units[i].name;
  }
  return out;
}

}  // namespace pelor::stock
