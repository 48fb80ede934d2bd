/*
 * Parses the JSON texts compiled into the binary into function-local statics, each built once on
 * its first call, and answers lookups from them. Permission codes, enumeration values and the
 * region tree are reshaped at that first call into sets and maps keyed for lookup. The other
 * accessors hand out the parsed JSON as it is. Route filtering is left to filter_routes, which is
 * fed the parsed route seed.
 */
#include "catalog/catalog.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "catalog/embedded.h"
#include "catalog/route_filter.h"

namespace pelor::catalog {
namespace {

// Turns a JSON syntax error into std::logic_error naming the embedded file, so a broken built-in
// catalogue fails at its first use and says which file to look at.
nlohmann::json parse(std::string_view text, const char* what) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw std::logic_error(std::string("built-in catalogue ") + what +
                           " is not valid JSON: " + e.what());
  }
}

const nlohmann::json& route_seed() {
  static const nlohmann::json seed = parse(embedded::routes(), "routes.json");
  return seed;
}

}  // namespace

const nlohmann::json& permission_catalogue() {
  static const nlohmann::json catalogue = parse(embedded::permissions(), "permissions.json");
  return catalogue;
}

const std::unordered_set<std::string>& permission_codes() {
  static const auto codes = [] {
    std::unordered_set<std::string> all;
    // at() throws when the catalogue lacks "codes" or an entry lacks "code"; a code listed twice
    // is kept once in the set.
    for (const auto& entry : permission_catalogue().at("codes")) {
      all.insert(entry.at("code").get<std::string>());
    }
    return all;
  }();
  return codes;
}

nlohmann::json routes_for(const PermissionSet& held, bool all_rights) {
  return filter_routes(route_seed(), held, all_rights);
}

const std::vector<std::string>& view_keys() {
  static const auto keys =
      parse(embedded::view_keys(), "view-keys.json").get<std::vector<std::string>>();
  return keys;
}

const nlohmann::json& regions_under(const std::string& parent_code) {
  static const auto children = [] {
    std::unordered_map<std::string, nlohmann::json> out;
    for (const auto& row : parse(embedded::regions(), "regions.json")) {
      auto code = row[0].get<std::string>();
      // The six-digit code sets the level. "340000" ends in 0000, so it is a province (0) with
      // parent "". "340100" ends in 00, so it is a city (1) with parent "340000". "340104" is a
      // district (2) with parent "340100".
      int type = code.compare(2, 4, "0000") == 0 ? 0 : code.compare(4, 2, "00") == 0 ? 1 : 2;
      auto parent = type == 0   ? ""
                    : type == 1 ? code.substr(0, 2) + "0000"
                                : code.substr(0, 4) + "00";
      // out[parent] makes a null entry the first time a parent is seen, and that entry is turned
      // into an array before the first push; each row is read as [code, name].
      auto& list = out[parent];
      if (list.is_null()) list = nlohmann::json::array();
      list.push_back({{"code", code}, {"name", row[1]}, {"parent_code", parent}, {"type", type}});
    }
    return out;
  }();
  static const nlohmann::json none = nlohmann::json::array();
  auto it = children.find(parent_code);
  // An unknown parent gets the shared static empty array, so the returned reference always points
  // at data that lives for the whole program.
  return it == children.end() ? none : it->second;
}

const std::unordered_set<int64_t>& enum_values(std::string_view name) {
  static const auto values = [] {
    std::unordered_map<std::string, std::unordered_set<int64_t>> out;
    const auto all = parse(embedded::enums(), "enums.json");
    for (const auto& [key, entries] : all.items()) {
      // Keys whose value is not an array are skipped. An array key with no integer values still
      // gets an empty set, which is the same answer as an unknown name.
      if (!entries.is_array()) continue;
      auto& set = out[key];
      for (const auto& entry : entries)
        if (entry.is_object() && entry.contains("value") && entry["value"].is_number_integer())
          set.insert(entry["value"].get<int64_t>());
    }
    return out;
  }();
  static const std::unordered_set<int64_t> none;
  auto it = values.find(std::string(name));
  return it == values.end() ? none : it->second;
}

const nlohmann::json& setting_groups() {
  static const nlohmann::json groups = parse(embedded::setting_groups(), "setting-groups.json");
  return groups;
}

const nlohmann::json& couriers() {
  static const nlohmann::json list = parse(embedded::couriers(), "couriers.json");
  return list;
}

std::string courier_name(const std::string& code) {
  for (const auto& row : couriers())
    if (row.at("code") == code) return row.at("name").get<std::string>();
  return {};
}

const nlohmann::json& print_template_fields() {
  static const nlohmann::json table =
      parse(embedded::print_template_fields(), "print-template-fields.json");
  return table;
}

}  // namespace pelor::catalog
