// stock/goods/* corrections: rewriting quantities and costs of a goods in one warehouse, its
// cost price, and clearing its stock. Quantities change only through the stock engine.
#include <set>

#include "actions/params.h"
#include "core/errors.h"
#include "services/services.h"
#include "stock/stock_actions.h"
#include "stock/stock_engine.h"
#include "stock/stock_goods_actions.h"

namespace pelor::stock {
namespace {

using actions::Call;
using nlohmann::json;

constexpr std::size_t kMaxChangedRows = 500;

Actor actorOf(Call& call) {
  return {call.member->companyId, call.userId(), call.member->memberName,
          company::WarehouseRights::of(*call.member)};
}

struct LiveGoods {
  std::string id, name;
  json doc;
};

LiveGoods liveGoods(Call& call) {
  auto id = actions::textField(call.data, "goodsId");
  auto row =
      call.conn.queryOne("SELECT name FROM goods WHERE company_id = ? AND _id = ? AND deleted = 0",
                         {call.member->companyId, id});
  if (id.empty() || !row) throw err::refused("未找到商品信息");
  return {id, row->text("name"), goodsDocs(call.conn, call.member->companyId, {id})[id]};
}

int64_t fenField(const json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return 0;
  auto value = money::fenToStored(*it);
  if (!value || *value < 0) throw err::badParam("请填写正确的成本价");
  return *value;
}

// One row of the quantity dialog, checked against the goods and the warehouse.
AdjustRow adjustRow(Call& call, const LiveGoods& goods, const std::vector<Combination>& combos,
                    const std::string& warehouseId, const json& row) {
  if (!row.is_object()) throw err::badParam("参数格式错误: stockData");
  AdjustRow out;
  out.skuId = actions::textField(row, "sku_id");
  if (auto at = actions::textField(row, "warehouse_id"); !at.empty() && at != warehouseId)
    throw err::badParam("参数格式错误: warehouse_id");
  auto stockId = actions::textField(row, "stock_id");
  bool held = call.conn
                  .queryOne(
                      "SELECT 1 AS x FROM stock WHERE company_id = ? AND goods_id = ? AND "
                      "sku_id = ? AND warehouse_id = ? AND (? = '' OR _id = ?)",
                      {call.member->companyId, goods.id, out.skuId, warehouseId, stockId, stockId})
                  .has_value();
  if (!stockId.empty() && !held) throw err::refused("库存记录不存在");
  // A record of a combination the goods no longer has may be corrected; no new one is made.
  if (!held && !hasCombination(combos, out.skuId)) throw err::refused("单品不存在");
  auto name = skuNameOf(combos, out.skuId);
  auto remain = money::qtyToStored(row.value("remain_count", json(0)));
  if (!remain) throw err::badParam("参数格式错误: remain_count");
  if (*remain < 0)
    throw err::badParam("【" + (name.empty() ? goods.name : name) + "】库存量不能小于 0");
  out.remain = *remain;
  out.cost = fenField(row, "cost_price");
  return out;
}

json updateGoodsStock(Call& call) {
  auto goods = liveGoods(call);
  auto warehouseId = actions::textField(call.data, "warehouseId");
  if (warehouseId.empty()) throw err::badParam("请先选择仓库");
  company::WarehouseRights::of(*call.member).require(warehouseId);
  auto list = actions::listField(call.data, "stockData");
  if (list.size() > kMaxChangedRows) throw err::badParam("库存记录过多");
  auto combos = combinationsOf(goods.doc);
  std::vector<AdjustRow> rows;
  std::set<std::string> seen;
  for (const auto& row : list) {
    rows.push_back(adjustRow(call, goods, combos, warehouseId, row));
    if (!seen.insert(rows.back().skuId).second) throw err::badParam("单品重复");
  }
  adjustStock(call.conn, actorOf(call), goods.id, warehouseId, rows, "库存调整",
              call.services.clock.nowMs());
  return nullptr;
}

// The cost per base unit of the goods and of all its records; quantities stay, so no movement
// is booked.
json updateGoodsCostPrice(Call& call) {
  auto goods = liveGoods(call);
  auto cost = fenField(call.data, "costPrice");
  auto scale = money::qtyToStored(call.data.value("unitScale", json(1)));
  if (!scale || *scale <= 0) throw err::badParam("参数格式错误: unitScale");
  auto perBase = money::mulDiv(cost, 1000, *scale);
  auto now = call.services.clock.nowMs();
  const auto& company = call.member->companyId;
  call.conn.execute(
      "UPDATE goods SET cost_price = ?, update_time = ? WHERE company_id = ? AND _id = ?",
      {perBase, now, company, goods.id});
  call.conn.execute(
      "UPDATE stock SET cost_price = ?, update_time = ? WHERE company_id = ? AND goods_id = ?",
      {perBase, now, company, goods.id});
  return nullptr;
}

// Scope: the whole goods, one SKU (`goodsSkuId`), or one record (`stockId`).
json deleteGoods(Call& call) {
  auto goods = liveGoods(call);
  auto skuId = actions::textField(call.data, "goodsSkuId");
  auto stockId = actions::textField(call.data, "stockId");
  std::optional<std::string> sku, record;
  if (!skuId.empty()) sku = skuId;
  if (!stockId.empty()) record = stockId;
  clearStock(call.conn, actorOf(call), goods.id, sku, record, call.services.clock.nowMs());
  return nullptr;
}

}  // namespace

void registerStockGoodsChanges(actions::ActionTable& table) {
  using actions::Tx;
  // Two book their changes as stock documents; the cost rewrites the stock records the postings
  // write: all take the posting turn.
  const actions::Counters posting = {postingTurn()};
  table.add("stock/goods/updateGoodsStock", actions::anyOf({"stock-edit-count"}), Tx::Write,
            updateGoodsStock, posting);
  table.add("stock/goods/updateGoodsCostPrice", actions::anyOf({"stock-edit-cost"}), Tx::Write,
            updateGoodsCostPrice, posting);
  table.add("stock/goods/deleteGoods", actions::anyOf({"stock-goods-delete", "stock-delete-goods"}),
            Tx::Write, deleteGoods, posting);
}

}  // namespace pelor::stock
