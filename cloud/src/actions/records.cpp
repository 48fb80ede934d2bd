#include "actions/records.h"

namespace pelor::actions {

nlohmann::json docOf(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

nlohmann::json pageAnswer(nlohmann::json rows, int64_t total) {
  return {{"data", std::move(rows)}, {"total", total}};
}

std::string containsPattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

}  // namespace pelor::actions
