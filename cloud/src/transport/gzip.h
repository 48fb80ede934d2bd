#pragma once
#include <string>
#include <string_view>

namespace pelor::transport {

// The gzip form of `data` (RFC 1952), for answers a client accepts compressed.
std::string gzip(std::string_view data);

}  // namespace pelor::transport
