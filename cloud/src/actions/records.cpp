#include "actions/records.h"

namespace pelor::actions {

nlohmann::json docOf(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  // Returned by name, so it moves: a conditional expression would copy the whole tree.
  if (!parsed.is_object()) return nlohmann::json::object();
  return parsed;
}

nlohmann::json recordJson(const store::Row& r, std::initializer_list<const char*> texts,
                          std::initializer_list<const char*> integers) {
  auto out = docOf(r.text("doc"));
  for (const auto* column : texts) out[column] = r.text(column);
  for (const auto* column : integers) out[column] = r.integer(column);
  if (!out.contains("remark")) out["remark"] = "";
  return out;
}

nlohmann::json pageAnswer(nlohmann::json rows, int64_t total) {
  return {{"data", std::move(rows)}, {"total", total}};
}

}  // namespace pelor::actions
