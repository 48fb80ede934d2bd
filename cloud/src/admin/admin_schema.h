#pragma once
// The administration's schema steps.
#include <vector>

#include "store/migrations.h"

namespace pelor::admin {

// This area's steps of the schema's history (app/schema.cpp puts every area's in one order).
std::vector<store::Step> schemaSteps();

}  // namespace pelor::admin
