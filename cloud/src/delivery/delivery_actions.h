#pragma once
// Action table of the delivery area: delivery orders and their waybills, sender addresses,
// waybill templates, courier lookups and the courier authorisation.
#include <vector>

#include "actions/action_table.h"
#include "delivery/deliver_store.h"

namespace pelor::delivery {

void registerDeliveryActions(actions::ActionTable& table);
// Pieces of it, one file each.
void registerDeliverOrderActions(actions::ActionTable& table);  // deliver_orders.cpp
void registerWaybillActions(actions::ActionTable& table);       // waybills.cpp
void registerTemplateActions(actions::ActionTable& table);      // waybill_templates.cpp
void registerGrantActions(actions::ActionTable& table);         // courier_grant.cpp

// Gives waybill numbers back to the platform after they left an order; a failure is logged,
// never the caller's (waybills.cpp).
void cancelOnPlatform(actions::Call& call, const std::vector<WaybillEntry>& waybills);

}  // namespace pelor::delivery
