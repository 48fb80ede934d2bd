#pragma once
// The data reset's part in the goods catalogue.
#include <string>

#include "store/database.h"

namespace pelor::goods {

// Deletes one company's goods with their price rows, categories, brands, units and properties,
// and every party's agreed and last prices. Stock goes with the stock area's reset.
void clearGoods(store::Connection& conn, const std::string& companyId);
// Deletes the agreed prices of customers (`customers`) and the last prices of that side.
void clearPartyPrices(store::Connection& conn, const std::string& companyId, bool customers);

}  // namespace pelor::goods
