#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pelor {

// Record ids: 8 hex digits of Unix seconds, then 16 from the CSPRNG (24 lower-case hex).
std::string newId(int64_t nowMs);
// `count` ids of one moment whose last 16 digits count up from one random start.
std::vector<std::string> newIds(std::size_t count, int64_t nowMs);

}  // namespace pelor
