#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pelor::text {

// Number of Unicode characters, which is what the page's length rules count.
std::size_t utf8Length(std::string_view s);
std::string trim(std::string_view s);
std::string lower(std::string_view s);

}  // namespace pelor::text
