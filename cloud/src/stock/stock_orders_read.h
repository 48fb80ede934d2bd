#pragma once
// Reading stock documents in the page's shape: the list of the stock document pages and of the
// tables embedded in other documents, and one document with its lines.
#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_table.h"

namespace pelor::stock {

// The name of a stock business type ("销售出库", …), "" for an unknown one.
std::string stockTypeName(int64_t stkType);

nlohmann::json listStockOrders(actions::Call& call);
nlohmann::json getStockOrders(actions::Call& call);

void registerStockOrdersActions(actions::ActionTable& table);
void registerTraceActions(actions::ActionTable& table);

}  // namespace pelor::stock
