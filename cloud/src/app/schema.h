#pragma once
// The schema's history: every area's steps in one order.
#include <vector>

#include "store/migrations.h"

namespace pelor {

// Built on the first call; throws std::logic_error when two steps share a version or one is
// missing (see store::inOrder), so a bad list stops the start before it touches a database.
const std::vector<store::Step>& schemaSteps();

}  // namespace pelor
