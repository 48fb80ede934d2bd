#pragma once
// The sign-in side's schema steps.
#include <vector>

#include "store/migrations.h"

namespace pelor::accounts {

// This area's steps of the schema's history (app/schema.cpp puts every area's in one order).
std::vector<store::Step> schemaSteps();

}  // namespace pelor::accounts
