#pragma once
// Action tables of the customer and supplier area (store/*, supplierv2/*, system/category/*,
// system/tag/*, system/area/*).
#include "actions/action_table.h"

namespace pelor::parties {

void registerPartiesActions(actions::ActionTable& table);
void registerCustomerActions(actions::ActionTable& table);
void registerSupplierActions(actions::ActionTable& table);

// Defined with the customer import and export (customer_transfer.cpp).
nlohmann::json importStore(actions::Call& call);
nlohmann::json exportStore(actions::Call& call);

}  // namespace pelor::parties
