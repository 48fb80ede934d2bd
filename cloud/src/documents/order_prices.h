#pragma once
// What an approval records: each line's cost per base unit at that moment (the goods' cost), and
// the last prices the pickers offer: a sale records what its customer paid per base unit of each
// goods and option combination, a purchase what was bid for it (any supplier).
#include <cstdint>
#include <string>

#include "documents/order_kind.h"
#include "store/database.h"

namespace pelor::documents {

// Each line's cost per base unit := its goods' cost now. An approval records it; an approved
// document edited records it again for the lines it now has.
void recordLineCosts(store::Connection& conn, const std::string& companyId,
                     const std::string& ordersId);

// Runs in the approving transaction; refunds record no last prices.
void recordApprovalPrices(store::Connection& conn, const OrderKind& kind,
                          const std::string& companyId, const std::string& ordersId,
                          const std::string& partyId, int64_t nowMs);

}  // namespace pelor::documents
