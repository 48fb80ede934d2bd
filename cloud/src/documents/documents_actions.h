#pragma once
// Action table of the trade documents: sales orders and refunds, purchase orders and refunds.
#include <nlohmann/json.hpp>

#include "actions/action_table.h"
#include "documents/order_kind.h"
#include "store/database.h"

namespace pelor::documents {

void registerDocumentsActions(actions::ActionTable& table);
// dynamic/getRowDatas of the second cloud function.
void registerCommonFunctionActions(actions::ActionTable& table);

// K/listOrders (order_list.cpp), and the reads it makes first, for a caller that sends them
// ahead (actions::ReadAheadAsMember).
nlohmann::json listOrders(actions::Call& call, const OrderKind& kind);
std::vector<store::Statement> listOrdersReads(const actions::Call& call, const OrderKind& kind);
// The list's query (filters and who sees what) over `orders o`, for the list and the export.
struct OrderQuery {
  std::string where;
  store::Params params;
};
OrderQuery orderQuery(actions::Call& call, const OrderKind& kind);

// K/getOrdersView (order_view.cpp) and K/exportOrders (order_export.cpp).
nlohmann::json ordersView(actions::Call& call, const OrderKind& kind);
nlohmann::json exportOrders(actions::Call& call, const OrderKind& kind);
// Whether the caller may read this kind's documents: its own codes, or in the settlement
// pickers (`viewMode` "settle") the finance create codes that settle it.
bool readsOrders(const actions::Call& call, const OrderKind& kind);
// Every code that may read the kind in some way (the action table's first gate).
std::vector<std::string> orderReaderCodes(const OrderKind& kind);

}  // namespace pelor::documents
