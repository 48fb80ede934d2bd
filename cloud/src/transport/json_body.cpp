#include "transport/json_body.h"

namespace pelor::transport {
namespace {

struct TooDeep {};

}  // namespace

std::optional<nlohmann::json> parseBoundedJson(std::string_view text, int maxDepth) {
  using Event = nlohmann::json::parse_event_t;
  // `depth` counts the containers around the one starting; throwing stops the parse at once.
  auto limit = [maxDepth](int depth, Event event, const nlohmann::json&) {
    if ((event == Event::object_start || event == Event::array_start) && depth >= maxDepth)
      throw TooDeep{};
    return true;
  };
  try {
    auto value = nlohmann::json::parse(text, limit, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

}  // namespace pelor::transport
