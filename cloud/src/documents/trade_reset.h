#pragma once
// The data reset's part in the trade documents: the only place orders are deleted.
#include <string>

#include "store/database.h"

namespace pelor::documents {

// Deletes one company's sales orders and refunds (`sales`) or purchase orders and refunds, with
// their lines, held drafts and the last prices their approvals left with the parties.
void clearTradeDocuments(store::Connection& conn, const std::string& companyId, bool sales);
// After the stock documents went: no order line holds an applied quantity any more, and orders
// that were stocked are back at approved, as voiding their stock documents would leave them.
void forgetStockApplied(store::Connection& conn, const std::string& companyId, int64_t nowMs);

}  // namespace pelor::documents
