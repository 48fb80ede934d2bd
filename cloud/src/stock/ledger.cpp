/*
 * Keeps per-warehouse stock records, their flow history and each goods' weighted cost. load
 * fetches or creates one record directly in the database. Book does the same work in batches for
 * one warehouse: preload reads records and goods costs in bulk, record hands out a mutable
 * in-memory record, append changes it and queues a flow row, and flush writes the queued flows,
 * the moved records and any changed goods costs. Nothing appended reaches the database until flush
 * runs. averageCost, refreshGoodsCost and policyOf serve callers that work record by record.
 */
#include "stock/ledger.h"

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "settings/system_settings.h"
#include "store/bulk.h"
#include "store/dialect.h"

namespace pelor::stock::ledger {
namespace {

// Remain-weighted cost of a goods' records; none while nothing is in stock (the cost stays).
std::optional<int64_t> weightedCost(money::Wide value, money::Wide remain) {
  // Rounds half up. For example, value 10 over remain 4 gives (20+4)/8 = 3. Zero or negative
  // remain gives none, so the stored cost is kept.
  if (remain <= 0) return std::nullopt;
  return static_cast<int64_t>((value * 2 + remain) / (remain * 2));
}

void setGoodsCost(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                  int64_t cost, int64_t nowMs) {
  conn.execute("UPDATE goods SET cost_price = ?, update_time = ? WHERE company_id = ? AND _id = ?",
               {cost, nowMs, companyId, goodsId});
}

}  // namespace

StockRow load(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
              const std::string& skuId, const std::string& warehouseId, int64_t nowMs) {
  auto find = [&] {
    return conn.queryOne(
        "SELECT _id, remain_count, cost_price, flow_count FROM stock "
        "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?",
        {companyId, goodsId, skuId, warehouseId});
  };
  auto row = find();
  if (!row) {
    // A new record starts at the goods' cost, so an outflow before any inflow is valued.
    auto goods = conn.queryOne("SELECT cost_price FROM goods WHERE company_id = ? AND _id = ?",
                               {companyId, goodsId});
    // The insert is keyed on company, goods, sku and warehouse, so a record that appeared between
    // the two reads is left alone and returned by the second find. A goods that is not found
    // starts the record at cost 0.
    conn.execute(
        store::sql::insertIfAbsent("stock",
                                   {"_id", "company_id", "goods_id", "sku_id", "warehouse_id",
                                    "cost_price", "create_time", "update_time"},
                                   {"company_id", "goods_id", "sku_id", "warehouse_id"}),
        {newId(nowMs), companyId, goodsId, skuId, warehouseId,
         goods ? goods->integer("cost_price") : 0, nowMs, nowMs});
    row = find();
  }
  return {row->text("_id"),
          row->integer("remain_count"),
          row->integer("cost_price"),
          row->integer("flow_count"),
          goodsId,
          skuId};
}

Book::Book(store::Connection& conn, std::string companyId, std::string warehouseId, int64_t nowMs)
    : conn_(conn),
      companyId_(std::move(companyId)),
      warehouseId_(std::move(warehouseId)),
      nowMs_(nowMs) {}

// Each goods is loaded at most once per Book. Costs come from known where given; the rest come
// from one bulk query. Records from every warehouse are read: this warehouse's records go into
// rows_, and the others are summed into elsewhere_ as value and remain for flush's cost.
void Book::preload(const std::vector<std::string>& goodsIds, const GoodsCosts& known) {
  std::vector<std::string> fresh, unpriced;
  for (const auto& id : goodsIds) {
    if (!loaded_.insert(id).second) continue;
    fresh.push_back(id);
    if (auto cost = known.find(id); cost != known.end())
      goodsCost_[id] = cost->second;
    else
      unpriced.push_back(id);
  }
  // Nothing new was requested, so no queries run.
  if (fresh.empty()) return;
  if (!unpriced.empty())
    for (const auto& r : store::bulk::queryIn(
             conn_, "SELECT _id, cost_price FROM goods WHERE company_id = ? AND _id", {companyId_},
             unpriced))
      goodsCost_[r.text("_id")] = r.integer("cost_price");
  for (const auto& r : store::bulk::queryIn(
           conn_,
           "SELECT _id, goods_id, sku_id, warehouse_id, remain_count, cost_price, flow_count "
           "FROM stock WHERE company_id = ? AND goods_id",
           {companyId_}, fresh)) {
    if (r.text("warehouse_id") != warehouseId_) {
      auto& [value, remain] = elsewhere_[r.text("goods_id")];
      value += static_cast<money::Wide>(r.integer("remain_count")) * r.integer("cost_price");
      remain += r.integer("remain_count");
      continue;
    }
    rows_[{r.text("goods_id"), r.text("sku_id")}] = {
        r.text("_id"),           r.integer("remain_count"), r.integer("cost_price"),
        r.integer("flow_count"), r.text("goods_id"),        r.text("sku_id")};
  }
}

// After the first call for a goods, preload does nothing. A missing record is created only in
// memory, with remain 0 and the goods' cost; it is written only if it moves and flush runs.
StockRow& Book::record(const std::string& goodsId, const std::string& skuId) {
  preload({goodsId});
  auto [it, added] = rows_.try_emplace({goodsId, skuId});
  if (added) {
    // A new record starts at the goods' cost, so an outflow before any inflow is valued.
    auto cost = goodsCost_.find(goodsId);
    it->second = {newId(nowMs_), 0, cost != goodsCost_.end() ? cost->second : 0, 0, goodsId, skuId};
  }
  return it->second;
}

// Applies the movement to the in-memory record and queues one flow row. Its n is the record's new
// flow count and balance_after is the new remain. The parameter order must match the column list
// in flush, with reverse_of last and null unless set.
void Book::append(StockRow& row, const Movement& m) {
  row.remain += m.qty;
  row.cost = m.cost;
  ++row.flows;
  moved_.insert({row.goodsId, row.skuId});
  store::Params params{companyId_, row.id,  row.flows,     m.ordersId,   m.lineId,
                       m.goodsId,  m.skuId, m.warehouseId, m.optType,    m.qty,
                       row.remain, m.cost,  m.amount,      m.ordersDate, nowMs_};
  if (m.reverseOf)
    params.emplace_back(*m.reverseOf);
  else
    params.emplace_back(nullptr);
  flows_.push_back(std::move(params));
}

// Order matters: flows are inserted first, then moved records are upserted, then goods costs are
// recomputed from the records' new state. Both queues are cleared, so a second flush writes only
// what was appended since.
void Book::flush() {
  store::bulk::insert(conn_, "stock_flow",
                      {"company_id", "stock_id", "n", "stock_orders_id", "stock_line_id",
                       "goods_id", "sku_id", "warehouse_id", "opt_type", "qty", "balance_after",
                       "cost_price", "cost_amount", "orders_date", "create_time", "reverse_of"},
                      flows_);
  flows_.clear();
  std::vector<store::Params> records;
  std::vector<std::string> goods;
  for (const auto& key : moved_) {
    const auto& row = rows_.at(key);
    records.push_back({row.id, companyId_, row.goodsId, row.skuId, warehouseId_, row.remain,
                       row.cost, row.flows, nowMs_, nowMs_});
    // A goods repeated in consecutive entries is listed only once.
    if (goods.empty() || goods.back() != row.goodsId) goods.push_back(row.goodsId);
  }
  moved_.clear();
  store::bulk::upsert(conn_, "stock",
                      {"_id", "company_id", "goods_id", "sku_id", "warehouse_id", "remain_count",
                       "cost_price", "flow_count", "create_time", "update_time"},
                      {"company_id", "goods_id", "sku_id", "warehouse_id"},
                      {"remain_count", "cost_price", "flow_count", "update_time"}, records);
  // Goods cost over every warehouse, from the records as they now stand; written only where it
  // moved.
  for (const auto& goodsId : goods) {
    // Starts from the other warehouses and adds this warehouse's rows for the goods from the
    // ordered rows_. For example, 10 units at 5 elsewhere (value 50) plus 30 at 7 here (value 210)
    // gives (520+40)/80 = 7. The write is skipped when there is no cost or it is unchanged.
    auto [value, remain] = elsewhere_[goodsId];
    for (auto it = rows_.lower_bound({goodsId, ""});
         it != rows_.end() && it->first.first == goodsId; ++it) {
      value += static_cast<money::Wide>(it->second.remain) * it->second.cost;
      remain += it->second.remain;
    }
    auto cost = weightedCost(value, remain);
    auto known = goodsCost_.find(goodsId);
    if (!cost || (known != goodsCost_.end() && known->second == *cost)) continue;
    setGoodsCost(conn_, companyId_, goodsId, *cost, nowMs_);
    goodsCost_[goodsId] = *cost;
  }
}

// old and cost describe the stock on hand; q and c describe the incoming movement. For example, 10
// at 100 plus 5 at 130 gives 3315/30 = 110. Empty or negative stock on hand takes c, a
// non-positive combined quantity keeps cost, and a negative result is clamped to 0.
int64_t averageCost(int64_t old, int64_t cost, int64_t q, int64_t c) {
  if (old <= 0) return c;
  money::Wide total = static_cast<money::Wide>(old) * cost + static_cast<money::Wide>(q) * c;
  money::Wide n = static_cast<money::Wide>(old) + q;
  if (n <= 0) return cost;
  money::Wide r = (total * 2 + n) / (n * 2);
  return static_cast<int64_t>(r < 0 ? 0 : r);
}

// Same weighting as flush, but read from the database across all warehouses. It writes even when
// the cost did not change, and writes nothing while the total remain is zero or below.
void refreshGoodsCost(store::Connection& conn, const std::string& companyId,
                      const std::string& goodsId, int64_t nowMs) {
  money::Wide value = 0, remain = 0;
  for (const auto& r : conn.query(
           "SELECT remain_count, cost_price FROM stock WHERE company_id = ? AND goods_id = ?",
           {companyId, goodsId})) {
    value += static_cast<money::Wide>(r.integer("remain_count")) * r.integer("cost_price");
    remain += r.integer("remain_count");
  }
  if (auto cost = weightedCost(value, remain)) setGoodsCost(conn, companyId, goodsId, *cost, nowMs);
}

Policy policyOf(store::Connection& conn, const std::string& companyId) {
  Policy p;
  // Refusal applies only when the obeyed option is boolean true. The cost method must come back as
  // a number convertible to int.
  p.refuseNegative =
      settings::settingOption(conn, companyId, "stock", "disableZeroStockOut") == true;
  p.costMethod = settings::settingOption(conn, companyId, "global", "costCaclType").get<int>();
  return p;
}

void Policy::requireStock(const StockRow& row, int64_t qty, const std::string& name) const {
  // Only outflows are checked, and only when refuseNegative is set. For example, with remain 3,
  // qty −3 passes and qty −5 is refused.
  if (qty < 0 && refuseNegative && row.remain + qty < 0) throw err::refused(name + "库存不足");
}

// The index is zero-based and the label one-based: index 0 and name "A" give "#1:「A」".
std::string lineLabel(std::size_t index, const std::string& name) {
  return "#" + std::to_string(index + 1) + ":「" + name + "」";
}

}  // namespace pelor::stock::ledger
