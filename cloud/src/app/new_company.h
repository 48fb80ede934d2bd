#pragma once
// What a new company starts with, each area seeding its own part: the built-in dictionaries,
// common units of measure, a default warehouse, the preset cash and bank accounts and the
// numbering rules. Safe to run again: nothing is added twice (the demonstration companies are
// seeded on every start).
#include <cstdint>
#include <string>

#include "store/database.h"

namespace pelor {

void seedNewCompany(store::Connection& conn, const std::string& companyId, int64_t nowMs);

}  // namespace pelor
