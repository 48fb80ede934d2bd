#pragma once
// The data reset's part in stock: the only place stock documents and ledgers are deleted.
#include <cstdint>
#include <string>

#include "store/database.h"

namespace pelor::stock {

// Deletes one company's stock documents, transfers and stock-takings with their lines, the
// movement ledger, balances, batches and serials; warehouses locked for a stock-taking are
// unlocked. Warehouses themselves stay.
void clearStock(store::Connection& conn, const std::string& companyId, int64_t nowMs);

}  // namespace pelor::stock
