// JSON text for the page. Data from outside (response headers, file names) need not be UTF-8;
// invalid bytes become U+FFFD instead of throwing, and non-ASCII is escaped so the text is also
// a valid script literal.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace ruvedoro {

inline std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace ruvedoro
