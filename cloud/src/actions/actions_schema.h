#pragma once
// The dispatcher's own schema steps.
#include <vector>

#include "store/migrations.h"

namespace pelor::actions {

// This area's steps of the schema's history (app/schema.cpp puts every area's in one order).
std::vector<store::Step> schemaSteps();

}  // namespace pelor::actions
