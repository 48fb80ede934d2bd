#pragma once
// Every cloud function's and cloud object's action table, as the server serves them.
#include "parties/party_balances.h"
#include "transport/http_server.h"

namespace pelor {

// The ledgers a party's balances are summed from besides its opening debt: the trade documents'
// open amounts and finance's advances.
parties::BalanceSources partyLedgers();

// Throws std::logic_error when an action demands a permission the catalogue cannot grant.
transport::Tables buildTables();

}  // namespace pelor
