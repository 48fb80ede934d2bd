#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pelor {

// Record ids: 8 hex digits of Unix seconds, then 16 from the CSPRNG (24 lower-case hex).
std::string newId(int64_t nowMs);
// `count` ids of one moment, their random parts drawn at once (not one system call per id).
std::vector<std::string> newIds(std::size_t count, int64_t nowMs);

}  // namespace pelor
