#pragma once
// The JSON body of a call, parsed with a bound on nesting: deeper input is refused while
// parsing, so no deeply nested value is ever built, copied or walked.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace pelor::transport {

constexpr int kMaxJsonDepth = 64;

// The parsed value; empty when the text is not JSON or nests deeper than `maxDepth`.
std::optional<nlohmann::json> parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace pelor::transport
