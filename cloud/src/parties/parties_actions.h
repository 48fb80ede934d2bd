#pragma once
// Action tables of the customer and supplier area (store/*, supplierv2/*, system/category/*,
// system/tag/*, system/area/*).
#include "actions/action_table.h"
#include "parties/party_balances.h"

namespace pelor::parties {

// `ledgers`: what a party's balances are summed from besides its opening debt.
void registerPartiesActions(actions::ActionTable& table, const BalanceSources& ledgers);
void registerCustomerActions(actions::ActionTable& table, const BalanceSources& ledgers);
void registerSupplierActions(actions::ActionTable& table, const BalanceSources& ledgers);

// Defined with the customer import and export (customer_transfer.cpp).
nlohmann::json importStore(actions::Call& call);
nlohmann::json exportStore(actions::Call& call);

}  // namespace pelor::parties
