#pragma once
// The completion rule of refunds and purchases: a document fully stocked (state 2) and fully
// settled (settle_state 9) is complete-ready (3); when either side is undone it goes back.
// Stock and settlement both call it inside the transaction of the event that changed them.
#include <cstdint>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::documents {

// 2 → 3 when settle_state is 9; 3 → 2 when it no longer is. Sales orders are left alone:
// their 3 means delivered, which settlement does not decide.
void syncCompletion(store::Connection& conn, const std::string& companyId,
                    const std::string& orderId, int64_t nowMs);
// The same for many orders, in a few statements.
void syncCompletions(store::Connection& conn, const std::string& companyId,
                     const std::vector<std::string>& orderIds, int64_t nowMs);

}  // namespace pelor::documents
