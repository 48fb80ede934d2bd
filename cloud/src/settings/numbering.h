#pragma once
// Server-issued codes and document numbers. Counters only grow and live in the caller's
// transaction, so a rolled-back save issues nothing and a number is never reused.
#include <cstdint>
#include <functional>
#include <string>

#include "store/database.h"

namespace pelor::settings {

// The next master code of a kind: prefix + 6 digits ("SP000001"), skipping codes `taken`.
std::string nextMasterCode(store::Connection& conn, const std::string& companyId,
                           const std::string& kind, const std::string& prefix,
                           const std::function<bool(const std::string&)>& taken);

// The next document number: prefix + the creation day (company time) + 3 digits or more
// ("KC20261213001").
std::string nextOrdersNo(store::Connection& conn, const std::string& companyId,
                         const std::string& ordersType, const std::string& prefix, int64_t nowMs);

// "YYYYMMDD" of a moment in the company time zone (China Standard Time, no daylight saving).
std::string companyDay(int64_t nowMs);

}  // namespace pelor::settings
