/*
 * Keeps an advance order's lines in step with the live sales orders made from it.
 * requireAdvanceOrder is the gate a sale passes before it may name an advance order.
 * syncAdvanceOrder sums, per goods, option combination and unit, the counts of every non-void
 * sales order whose prepare_id names the advance order. It then writes each sum out over the
 * advance order's lines, in seq order.
 */
#include "documents/advance_orders.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "core/errors.h"

namespace pelor::documents {
namespace {

using Key = std::tuple<std::string, std::string, std::string>;  // goods, option combination, unit

// Lines of the advance order and rows of the sales totals map to the same key, so a sold total
// finds its advance lines.
Key keyOf(const store::Row& r) {
  return {r.text("goods_id"), r.text("goods_sku_id"), r.text("goods_unit")};
}

}  // namespace

void requireAdvanceOrder(store::Connection& conn, const std::string& companyId,
                         const std::string& prepareId, const std::string& selfId) {
  // Also refuses a sale that names itself, and any order that is unknown, of another company, not
  // a sale, or voided.
  if (prepareId == selfId ||
      !conn.queryOne("SELECT 1 AS x FROM orders WHERE company_id = ? AND _id = ? AND "
                     "orders_type = 'sales' AND void = 0",
                     {companyId, prepareId}))
    throw err::refused("预订单不存在");
}

void syncAdvanceOrder(store::Connection& conn, const std::string& companyId,
                      const std::string& prepareId) {
  std::map<Key, int64_t> sold;
  for (const auto& r : conn.query(
           "SELECT g.goods_id, g.goods_sku_id, g.goods_unit, SUM(g.goods_cnt) AS cnt FROM "
           "orders_goods g JOIN orders o ON o.company_id = g.company_id AND o._id = g.orders_id "
           "WHERE o.company_id = ? AND o.prepare_id = ? AND o.orders_type = 'sales' AND "
           "o.void = 0 AND g.goods_id <> '' GROUP BY g.goods_id, g.goods_sku_id, g.goods_unit",
           {companyId, prepareId}))
    sold[keyOf(r)] = std::max<int64_t>(r.integer("cnt"), 0);
  auto lines = conn.query(
      "SELECT line_id, goods_id, goods_sku_id, goods_unit, goods_cnt FROM orders_goods WHERE "
      "company_id = ? AND orders_id = ? ORDER BY seq",
      {companyId, prepareId});
  // Several advance lines of one goods fill up in order; the last of them takes any excess.
  std::map<Key, std::size_t> lastOf;
  // A later line of the same key overwrites an earlier index, so this ends holding each key's last
  // line.
  for (std::size_t i = 0; i < lines.size(); ++i) lastOf[keyOf(lines[i])] = i;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto key = keyOf(lines[i]);
    // A key with no sales is inserted as 0, so its lines are written 0.
    auto& left = sold[key];
    // For two lines of 5 with 12 sold, the first gets clamp(5,0,12)=5 and the last the remaining
    // 7. With 3 sold they get 3 and 0.
    auto share =
        lastOf[key] == i ? left : std::clamp<int64_t>(lines[i].integer("goods_cnt"), 0, left);
    left -= share;
    conn.execute("UPDATE orders_goods SET sales_goods_cnt = ? WHERE company_id = ? AND line_id = ?",
                 {share, companyId, lines[i].text("line_id")});
  }
}

}  // namespace pelor::documents
