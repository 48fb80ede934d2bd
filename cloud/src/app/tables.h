#pragma once
// Every cloud function's and cloud object's action table, as the server serves them.
#include "transport/http_server.h"

namespace pelor {

// Throws std::logic_error when an action demands a permission the catalogue cannot grant.
transport::Tables buildTables();

}  // namespace pelor
