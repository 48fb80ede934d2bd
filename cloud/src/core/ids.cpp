#include "core/ids.h"

#include <cstdio>

#include "core/crypto.h"

namespace pelor {

std::string newId(int64_t nowMs) {
  char seconds[9];
  std::snprintf(seconds, sizeof seconds, "%08x", static_cast<unsigned>(nowMs / 1000));
  return seconds + crypto::randomHex(8);
}

}  // namespace pelor
