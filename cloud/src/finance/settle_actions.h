#pragma once
// Action tables of the money documents (receipts, payments, charge-offs), the settlement
// records embedded in order pages, and the receivable and payable report.
#include <nlohmann/json.hpp>

#include "actions/action_table.h"

namespace pelor::finance {

void registerSettleActions(actions::ActionTable& table);
void registerSettleReportActions(actions::ActionTable& table);

// A stored money document in the page's shape; with its lines when `withLines`.
nlohmann::json settlementJson(store::Connection& conn, const store::Row& row, bool withLines);
// A receipt or payment as the print preview reads it (finance/settle_view.cpp).
nlohmann::json settlementView(actions::Call& call, const store::Row& row);

}  // namespace pelor::finance
