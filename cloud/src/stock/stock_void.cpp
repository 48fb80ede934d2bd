// Voiding a stock document: counter-movements for every movement it booked (same business
// type, negated quantity, the balance after each), counter-records for its batches and
// serials, the source order's applied quantities given back. History is never removed.
#include <algorithm>

#include "core/errors.h"
#include "core/money.h"
#include "stock/ledger.h"
#include "stock/order_source.h"
#include "stock/stock_engine.h"
#include "stock/stock_trace.h"

namespace pelor::stock {
namespace {

// Made by the system from another document; voided only through that document.
bool systemMade(const std::string& originKind) {
  // Any origin_kind outside these five counts as made by a user and may be voided directly.
  return originKind == "transfer" || originKind == "invetak" || originKind == "adjust" ||
         originKind == "clear" || originKind == "init";
}

// The cost left after taking back an inflow of `q` that came in at `c`.
int64_t costWithout(int64_t remain, int64_t cost, int64_t q, int64_t c) {
  // Example: remain 10000 at cost 50, taking back q 4000 that came in at 80, gives value 500000 -
  // 320000 = 180000 and left 6000, so the result is 30. When nothing would remain, or the value is
  // not positive, the current cost stands.
  int64_t left = remain - q;
  if (left <= 0 || remain <= 0) return cost;
  money::Wide value = static_cast<money::Wide>(remain) * cost - static_cast<money::Wide>(q) * c;
  if (value <= 0) return cost;
  // Rounds half up by adding left to value*2 before dividing by left*2.
  return static_cast<int64_t>((value * 2 + left) / (static_cast<money::Wide>(left) * 2));
}

}  // namespace

void voidDocument(store::Connection& conn, const std::string& companyId,
                  const std::string& ordersId, const VoidOptions& options, int64_t nowMs) {
  // Only a live document (void = 0) is found, so a voided or missing one gets the same refusal.
  auto head =
      conn.queryOne("SELECT * FROM stock_orders WHERE company_id = ? AND _id = ? AND void = 0",
                    {companyId, ordersId});
  if (!head) throw err::refused("单据不存在");
  // fromExecution lets the voiding of the source document pass through here.
  if (systemMade(head->text("origin_kind")) && !options.fromExecution)
    throw err::refused("该单据由系统生成，请作废其来源单据");
  auto warehouseId = head->text("warehouse_id");
  options.rights.require(warehouseId);
  auto wh = conn.queryOne("SELECT name, state FROM warehouse WHERE company_id = ? AND _id = ?",
                          {companyId, warehouseId});
  // A disabled warehouse still takes reversals; a locked one takes nothing.
  if (wh && wh->integer("state") == 2 && !options.allowLocked)
    throw err::refused("仓库【" + wh->text("name") + "】盘点锁定中，暂停出入库");
  // Applied quantities go back to a trade source order before any ledger movement is appended.
  auto relType = head->text("rel_orders_type");
  auto relId = head->text("rel_orders_id");
  if (!relId.empty() && source::isTradeType(relType))
    source::restore(conn, companyId, relType, relId, ordersId, nowMs);

  auto policy = ledger::policyOf(conn, companyId);
  ledger::Book book(conn, companyId, warehouseId, nowMs);
  // Each original movement that is not itself a reversal, in stock and sequence order; the LEFT
  // JOIN only supplies a goods name for refusal messages.
  auto flows = conn.query(
      "SELECT f.*, l.goods_name FROM stock_flow f LEFT JOIN stock_orders_goods l ON "
      "l.company_id = f.company_id AND l._id = f.stock_line_id WHERE f.company_id = ? AND "
      "f.stock_orders_id = ? AND f.reverse_of IS NULL ORDER BY f.stock_id, f.n",
      {companyId, ordersId});
  std::vector<std::string> goodsIds;
  for (const auto& f : flows) goodsIds.push_back(f.text("goods_id"));
  // Balance rows for all of the document's goods are loaded in one pass before the loop.
  book.preload(goodsIds);
  for (const auto& f : flows) {
    auto& row = book.record(f.text("goods_id"), f.text("sku_id"));
    // The original is negated: a 5000 inflow becomes -5000 and its cost is taken back out with
    // costWithout, while a reversed outflow is averaged back in at its own cost price.
    auto qty = -f.integer("qty");
    policy.requireStock(row, qty, "「" + f.text("goods_name") + "」");
    auto flowCost = f.integer("cost_price");
    int64_t cost = qty < 0 ? costWithout(row.remain, row.cost, -qty, flowCost)
                           : ledger::averageCost(row.remain, row.cost, qty, flowCost);
    book.append(row, {ordersId, f.text("stock_line_id"), f.text("goods_id"), f.text("sku_id"),
                      warehouseId, f.integer("opt_type"), qty, cost, -f.integer("cost_amount"),
                      f.integer("orders_date"), f.integer("n")});
  }
  // Batches and serials are reversed after the ledger movements are appended but before the header
  // is marked void.
  trace::reverse(conn, companyId, ordersId, nowMs);
  // The void = 0 guard turns a void that happened in the meantime into zero updated rows, which is
  // refused as a changed state.
  if (conn.execute("UPDATE stock_orders SET void = 1, update_time = ? WHERE company_id = ? AND "
                   "_id = ? AND void = 0",
                   {nowMs, companyId, ordersId}) == 0)
    throw err::refused("单据状态已变更，请刷新");
  // The book is flushed last, only after every refusal check and the header update have passed.
  book.flush();
}

void undoOrderStock(store::Connection& conn, const std::string& companyId,
                    const std::string& ordersId, const company::WarehouseRights& rights,
                    int64_t nowMs) {
  // Ids are collected first, newest first, and each live document tied to the order is then voided
  // with both option flags set to false.
  std::vector<std::string> ids;
  for (const auto& r : conn.query(
           "SELECT _id FROM stock_orders WHERE company_id = ? AND rel_orders_id = ? AND void = 0 "
           "ORDER BY create_time DESC, _id DESC",
           {companyId, ordersId}))
    ids.push_back(r.text("_id"));
  for (const auto& id : ids) voidDocument(conn, companyId, id, {rights, false, false}, nowMs);
}

}  // namespace pelor::stock
