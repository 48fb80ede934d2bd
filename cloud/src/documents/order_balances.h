#pragma once
// What trade documents owe and are owed: from approval until void, a sale (purchase) adds its
// open amount to the customer's (supplier's) arrears and a refund takes its own off. Plugged
// into the parties' balance sources.
#include "parties/party_balances.h"

namespace pelor::documents {

void tradeFigures(store::Connection& conn, const std::string& companyId, parties::PartyType type,
                  const std::vector<std::string>& ids,
                  std::map<std::string, parties::Figures>& out);

}  // namespace pelor::documents
