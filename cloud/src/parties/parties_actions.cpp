#include "parties/parties_actions.h"

#include "parties/party_groups.h"

namespace pelor::parties {

void registerPartiesActions(actions::ActionTable& table) {
  registerCustomerActions(table);
  registerSupplierActions(table);
  registerGroupActions(table);
}

}  // namespace pelor::parties
