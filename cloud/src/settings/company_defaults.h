#pragma once
// What a new company starts with: the built-in dictionaries, common units of measure, a
// default warehouse and the preset cash and bank accounts. Safe to run again: nothing is added
// twice.
#include <cstdint>
#include <string>

#include "store/database.h"

namespace pelor::settings {

void seedCompanyDefaults(store::Connection& conn, const std::string& companyId, int64_t nowMs);
void seedDictionaries(store::Connection& conn, const std::string& companyId, int64_t nowMs);

}  // namespace pelor::settings
