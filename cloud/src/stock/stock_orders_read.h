#pragma once
// Reading stock documents in the page's shape: the list of the stock document pages and of the
// tables embedded in other documents, and one document with its lines.
#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_table.h"

namespace pelor::stock {

// The name of a stock business type ("销售出库", …), "" for an unknown one.
std::string stockTypeName(int64_t stkType);

// The live stock document named by `ordersId` that the caller sees (its warehouse permitted,
// and made by the caller unless they hold "query-orders-all"); refuses "单据不存在" otherwise.
// Reading, approving and voiding it go through here alike.
store::Row requireVisibleStockDocument(actions::Call& call);

nlohmann::json listStockOrders(actions::Call& call);
nlohmann::json getStockOrders(actions::Call& call);

void registerStockOrdersActions(actions::ActionTable& table);
void registerTraceActions(actions::ActionTable& table);

}  // namespace pelor::stock
