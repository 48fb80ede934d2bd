#pragma once
// Action table of the trade documents: sales orders and refunds, purchase orders and refunds.
#include <nlohmann/json.hpp>

#include "actions/action_table.h"
#include "documents/order_kind.h"

namespace pelor::documents {

void registerDocumentsActions(actions::ActionTable& table);
// dynamic/getRowDatas of the second cloud function.
void registerCommonFunctionActions(actions::ActionTable& table);

// K/listOrders (order_list.cpp).
nlohmann::json listOrders(actions::Call& call, const OrderKind& kind);

}  // namespace pelor::documents
