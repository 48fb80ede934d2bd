/*
 * Adds price history to goods JSON records: the last supplier purchase price from party_price and,
 * when a customer store is named, that store's last sale price and its agreed prices from
 * store_price. Each lookup is one IN query over all the goods ids, folded into per-goods maps. The
 * final loop copies those maps onto the records, giving 0 or an empty list to goods that have no
 * rows.
 */
#include "goods/party_prices.h"

#include <unordered_map>

#include "core/money.h"

namespace pelor::goods {
namespace {

using nlohmann::json;

// These are party_type values in party_price. The supplier side is always read with an empty party
// id.
constexpr int64_t kCustomer = 1;
constexpr int64_t kSupplier = 2;

// Builds the placeholder list for an IN clause: n = 3 gives "?, ?, ?", and n = 0 gives an empty
// string.
std::string marks(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// The most recent last price per goods among the party's rows (any option).
std::unordered_map<std::string, int64_t> lastPrices(store::Connection& conn,
                                                    const store::Params& idParams,
                                                    std::size_t count, int64_t partyType,
                                                    const std::string& partyId) {
  // idParams holds the company id followed by the goods ids, so the party columns are spliced in
  // after its first element to match the placeholder order.
  store::Params params{idParams.front(), partyType, partyId};
  params.insert(params.end(), idParams.begin() + 1, idParams.end());
  std::unordered_map<std::string, int64_t> out;
  // Rows come oldest update first, so a later row for the same goods overwrites an earlier one in
  // the map, and the newest price wins across all of its skus.
  for (const auto& r : conn.query(
           "SELECT goods_id, last_price FROM party_price WHERE company_id = ? AND party_type = ? "
           "AND party_id = ? AND goods_id IN (" +
               marks(count) + ") ORDER BY update_time, sku_id",
           params))
    out[r.text("goods_id")] = r.integer("last_price");
  return out;
}

}  // namespace

void addPartyPrices(store::Connection& conn, const std::string& companyId,
                    const std::string& storeId, std::vector<json>& goods) {
  // Returning early also keeps every IN list below from being empty.
  if (goods.empty()) return;
  store::Params idParams{companyId};
  for (const auto& g : goods) idParams.push_back(g["_id"].get<std::string>());
  auto count = goods.size();
  auto bid = lastPrices(conn, idParams, count, kSupplier, "");
  std::unordered_map<std::string, int64_t> sold;
  std::unordered_map<std::string, json> agreed;
  if (!storeId.empty()) {
    sold = lastPrices(conn, idParams, count, kCustomer, storeId);
    store::Params params{companyId, storeId};
    params.insert(params.end(), idParams.begin() + 1, idParams.end());
    for (const auto& r : conn.query(
             "SELECT goods_id, sku_id, unit, scale, price FROM store_price WHERE company_id = ? "
             "AND store_id = ? AND goods_id IN (" +
                 marks(count) + ") ORDER BY goods_id, scale, sku_id, unit",
             params)) {
      auto& list = agreed[r.text("goods_id")];
      if (list.is_null()) list = json::array();
      list.push_back({{"sku_id", r.text("sku_id")},
                      {"unit", r.text("unit")},
                      {"scale", money::storedToQty(r.integer("scale"))},
                      {"price", money::storedToFen(r.integer("price"))}});
    }
  }
  for (auto& g : goods) {
    auto id = g["_id"].get<std::string>();
    g["last_bid_price"] = money::storedToFen(bid.count(id) ? bid[id] : 0);
    if (storeId.empty()) continue;
    g["last_price"] = money::storedToFen(sold.count(id) ? sold[id] : 0);
    g["store_prices"] = agreed.count(id) ? agreed[id] : json::array();
    // This is true only when the store has at least one agreed price row for the goods.
    g["is_store_price"] = !g["store_prices"].empty();
  }
}

}  // namespace pelor::goods
