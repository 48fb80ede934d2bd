#include "core/ids.h"

#include <cstdio>
#include <cstring>

#include "core/crypto.h"

namespace pelor {

std::string newId(int64_t nowMs) { return std::move(newIds(1, nowMs).front()); }

// The ids of one batch count up from one random start: rows a call inserts together then sit
// side by side in an index by id, on a page or two, instead of each on a page of its own.
std::vector<std::string> newIds(std::size_t count, int64_t nowMs) {
  char seconds[9];
  std::snprintf(seconds, sizeof seconds, "%08x", static_cast<unsigned>(nowMs / 1000));
  uint64_t start = 0;
  auto random = crypto::randomBytes(sizeof start);
  std::memcpy(&start, random.data(), sizeof start);
  std::vector<std::string> ids;
  ids.reserve(count);
  char id[25];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(id, sizeof id, "%s%016llx", seconds, static_cast<unsigned long long>(start + i));
    ids.emplace_back(id, 24);
  }
  return ids;
}

}  // namespace pelor
