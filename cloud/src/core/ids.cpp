#include "core/ids.h"

#include <cstdio>

#include "core/crypto.h"

namespace pelor {

std::string newId(int64_t nowMs) { return std::move(newIds(1, nowMs).front()); }

std::vector<std::string> newIds(std::size_t count, int64_t nowMs) {
  constexpr std::size_t kRandomHex = 16;
  char seconds[9];
  std::snprintf(seconds, sizeof seconds, "%08x", static_cast<unsigned>(nowMs / 1000));
  auto random = crypto::randomHex(count * kRandomHex / 2);
  std::vector<std::string> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    ids.push_back(seconds + random.substr(i * kRandomHex, kRandomHex));
  return ids;
}

}  // namespace pelor
