#pragma once
// What advances leave a party: money received (paid) in advance and not yet charged off,
// from approval until void. Plugged into the parties' balance sources.
#include "parties/party_balances.h"

namespace pelor::finance {

void advanceFigures(store::Connection& conn, const std::string& companyId, parties::PartyType type,
                    const std::vector<std::string>& ids,
                    std::map<std::string, parties::Figures>& out);

}  // namespace pelor::finance
