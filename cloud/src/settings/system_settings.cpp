/*
 * Checks and reads the settings page's option groups against the group definitions in
 * catalog::setting_groups(). optionValue turns one value into what its option accepts: strictly
 * for saves, leniently for stored data. checkedGroup uses the strict path to build what gets
 * stored. obeyedGroup uses the lenient path to filter what was stored, and settingOption falls
 * back to the catalog default for any option obeyedGroup leaves out.
 */
#include "settings/system_settings.h"

#include <optional>

#include "actions/params.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "settings/setting_groups.h"

namespace pelor::settings {
namespace {

using nlohmann::json;

const json* groupOf(const std::string& name) {
  const auto& groups = catalog::setting_groups();
  auto group = groups.find(name);
  return group == groups.end() ? nullptr : &*group;
}

// `value` as the option takes it, or nothing. `lenient` also reads a flag stored as 1, as the
// server has always obeyed it.
std::optional<json> optionValue(const json& option, const json& value, bool lenient) {
  // An option is either a flag or an enum whose allowed values are named by its "values" field. A
  // flag accepts only a boolean, plus 1 when lenient.
  if (option.at("type") == "flag") {
    if (value.is_boolean()) return value;
    if (lenient && value == 1) return json(true);
    return std::nullopt;
  }
  const auto& values = catalog::enum_values(option.at("values").get<std::string>());
  // A save takes numbers only: a number sent as text would not tick the page's radio button.
  if (!lenient && !value.is_number_integer()) return std::nullopt;
  auto known = actions::enumValue(value, values);
  return known ? std::optional<json>(*known) : std::nullopt;
}

}  // namespace

bool isPageGroup(const std::string& name) { return groupOf(name) != nullptr; }

json checkedGroup(const std::string& name, const json& sent) {
  const auto* group = groupOf(name);
  if (!group) throw err::badParam("设置分组不存在");
  json out = json::object();
  // Only the keys that were sent end up in out. The first unknown option or bad value refuses the
  // whole save.
  for (const auto& [key, value] : sent.items()) {
    auto option = group->find(key);
    if (option == group->end()) throw err::badParam("设置项不存在: " + key);
    auto taken = optionValue(*option, value, false);
    if (!taken) throw err::badParam("设置值无效: " + key);
    out[key] = std::move(*taken);
  }
  return out;
}

json obeyedGroup(const std::string& name, const json& stored) {
  json out = json::object();
  const auto* group = groupOf(name);
  if (!group || !stored.is_object()) return out;
  // This walks the catalog's options, not the stored keys, so stored keys the group no longer
  // defines are dropped.
  for (const auto& [key, option] : group->items()) {
    auto value = stored.find(key);
    if (value == stored.end()) continue;
    if (auto taken = optionValue(option, *value, true)) out[key] = std::move(*taken);
  }
  return out;
}

json settingOption(store::Connection& conn, const std::string& companyId, const std::string& group,
                   const std::string& option) {
  auto obeyed = obeyedGroup(group, settingGroup(conn, companyId, group));
  // An unknown group or option throws from at() instead of answering a default.
  return obeyed.contains(option) ? obeyed[option]
                                 : catalog::setting_groups().at(group).at(option).at("default");
}

}  // namespace pelor::settings
