#pragma once
// The built-in dictionaries a new company starts with (its part of app/new_company.h). Safe to run
// again: nothing is added twice.
#include <cstdint>
#include <string>

#include "store/database.h"

namespace pelor::settings {

void seedDictionaries(store::Connection& conn, const std::string& companyId, int64_t nowMs);

}  // namespace pelor::settings
