#pragma once
// Delivery orders that belong to a sale: those made from sales orders by the batch delivery,
// and the express records a sale's detail page keeps (a courier and number typed by hand).
// A sale reads its own through saleDeliverOrders; while it has any, it cannot be voided.
#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::delivery {

// deliver/orders/saveOrders with `from` "express-record" (and the edit of such a record).
nlohmann::json saveExpressRecord(actions::Call& call, const nlohmann::json& form,
                                 const std::string& id);
// deliver/orders/createOrdersByWith: one delivery order per sale, in one transaction.
nlohmann::json createOrdersByWith(actions::Call& call);

// The sale's live delivery orders, oldest first: _id, orders_no, state, source and the express
// fields (the sale's 物流快递 card edits its express records from these).
nlohmann::json saleDeliverOrders(store::Connection& conn, const std::string& companyId,
                                 const std::string& saleId);
// The same read as a statement, for a caller that sends it with others in one round trip, and
// the answer made of its rows.
store::Statement saleDeliverOrdersRead(const std::string& companyId, const std::string& saleId);
nlohmann::json saleDeliverOrdersOf(const store::Rows& rows);
bool hasLiveDelivery(store::Connection& conn, const std::string& companyId,
                     const std::string& saleId);

}  // namespace pelor::delivery
