#pragma once
// The data reset's part in finance: the only place money documents and their ledgers are
// deleted.
#include <cstdint>
#include <string>

#include "store/database.h"

namespace pelor::finance {

// Deletes one company's receipts, payments, charge-offs, daily income and expense and account
// transfers with the settlement ledger and the account movements; accounts are back at their
// opening balances and the orders that remain owe their whole totals again.
void clearFinance(store::Connection& conn, const std::string& companyId, int64_t nowMs);

}  // namespace pelor::finance
