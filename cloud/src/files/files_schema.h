#pragma once
// The file storage's schema steps.
#include <vector>

#include "store/migrations.h"

namespace pelor::files {

// This area's steps of the schema's history (app/schema.cpp puts every area's in one order).
std::vector<store::Step> schemaSteps();

}  // namespace pelor::files
