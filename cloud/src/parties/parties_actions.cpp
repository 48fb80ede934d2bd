/*
 * Registers the customer, supplier and group actions into one table, handing customers and
 * suppliers the same balance ledgers.
 */
#include "parties/parties_actions.h"

#include "parties/party_groups.h"

namespace pelor::parties {

void registerPartiesActions(actions::ActionTable& table, const BalanceSources& ledgers) {
  registerCustomerActions(table, ledgers);
  registerSupplierActions(table, ledgers);
  registerGroupActions(table);
}

}  // namespace pelor::parties
