#include "catalog/catalog.h"

#include <stdexcept>
#include <string>

#include "catalog/embedded.h"
#include "catalog/route_filter.h"

namespace pelor::catalog {
namespace {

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

}  // namespace pelor::catalog
