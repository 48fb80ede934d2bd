#include "documents/order_prices.h"

#include <map>
#include <utility>

#include "core/money.h"
#include "store/dialect.h"

namespace pelor::documents {
namespace {

constexpr int64_t kCustomer = 1;
constexpr int64_t kSupplier = 2;

}  // namespace

void recordLineCosts(store::Connection& conn, const std::string& companyId,
                     const std::string& ordersId) {
  conn.execute(
      "UPDATE orders_goods SET cost_price = COALESCE((SELECT g.cost_price FROM goods g WHERE "
      "g.company_id = orders_goods.company_id AND g._id = orders_goods.goods_id), 0) WHERE "
      "company_id = ? AND orders_id = ?",
      {companyId, ordersId});
}

void recordApprovalPrices(store::Connection& conn, const OrderKind& kind,
                          const std::string& companyId, const std::string& ordersId,
                          const std::string& partyId, int64_t nowMs) {
  recordLineCosts(conn, companyId, ordersId);
  if (kind.isRefund) return;
  bool sale = kind.party == Party::Customer;
  // Priced goods lines only: a gift's zero says nothing of the price. Later lines win.
  std::map<std::pair<std::string, std::string>, int64_t> prices;
  for (const auto& l : conn.query(
           "SELECT goods_id, goods_sku_id, goods_price, unit_scale FROM orders_goods WHERE "
           "company_id = ? AND orders_id = ? AND goods_id <> '' AND gift = 0 AND goods_price > 0 "
           "AND unit_scale > 0 ORDER BY seq",
           {companyId, ordersId}))
    // Per base unit: the line's price for one line unit over the base units in it.
    prices[{l.text("goods_id"), l.text("goods_sku_id")}] =
        money::mulDiv(l.integer("goods_price"), 1000, l.integer("unit_scale"));
  const auto upsert = store::sql::upsert(
      "party_price",
      {"company_id", "party_type", "party_id", "goods_id", "sku_id", "last_price", "update_time"},
      {"company_id", "party_type", "party_id", "goods_id", "sku_id"});
  // In key order, whatever the order of the lines: two approvals naming the same rows lock them
  // in the same order, so they wait for each other instead of deadlocking.
  for (const auto& [key, perBase] : prices)
    conn.execute(upsert, {companyId, sale ? kCustomer : kSupplier, sale ? partyId : std::string(),
                          key.first, key.second, perBase, nowMs});
}

}  // namespace pelor::documents
