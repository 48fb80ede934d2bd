#pragma once
#include <string>
#include <string_view>

namespace pelor::transport {

// The gzip form of `data` (RFC 1952), for answers a client accepts compressed; `level` runs
// from 1 (fastest) to 9 (smallest).
std::string gzip(std::string_view data, int level = 9);

}  // namespace pelor::transport
