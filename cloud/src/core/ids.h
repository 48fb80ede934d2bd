#pragma once
#include <cstdint>
#include <string>

namespace pelor {

// Record ids: 8 hex digits of Unix seconds, then 16 from the CSPRNG (24 lower-case hex).
std::string newId(int64_t nowMs);

}  // namespace pelor
