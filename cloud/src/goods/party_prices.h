#pragma once
// What a goods read adds for the customer a document is made for: the prices agreed with that
// customer and the last prices paid, so a picker can offer them beside the goods' own prices.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::goods {

// Adds `store_prices` ([{sku_id, unit, scale, price}] fen), `is_store_price` and `last_price`
// (fen per base unit, 0 when never sold) for `storeId` ("" = no customer: none of the three),
// and `last_bid_price` (the last purchase price from any supplier) to each goods record.
void addPartyPrices(store::Connection& conn, const std::string& companyId,
                    const std::string& storeId, std::vector<nlohmann::json>& goods);

}  // namespace pelor::goods
