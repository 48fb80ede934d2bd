#pragma once
// What the home page tells of the money documents: the sum and number of approved, live
// receipts or payments in a period.
#include <cstdint>
#include <optional>
#include <string>

#include "finance/settle_types.h"
#include "store/database.h"

namespace pelor::finance {

struct MoneyTotals {
  int64_t amount = 0;  // Σ actual_money, tenths of a fen
  int64_t count = 0;
};

// Documents of the family (receipts or payments) dated in [fromMs, toMs); only those made by
// `makerUid` when given.
MoneyTotals moneyTotals(store::Connection& conn, const std::string& companyId, Family family,
                        int64_t fromMs, int64_t toMs, const std::optional<std::string>& makerUid);

}  // namespace pelor::finance
