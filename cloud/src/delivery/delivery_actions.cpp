#include "delivery/delivery_actions.h"

#include "delivery/sender_addresses.h"

namespace pelor::delivery {

// Registers each part of the delivery area in turn; address actions come from sender_addresses.h.
void registerDeliveryActions(actions::ActionTable& table) {
  registerDeliverOrderActions(table);
  registerWaybillActions(table);
  registerAddressActions(table);
  registerTemplateActions(table);
  registerGrantActions(table);
}

}  // namespace pelor::delivery
