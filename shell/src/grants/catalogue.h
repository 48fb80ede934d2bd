// Permission catalogues: the named permissions and bundles each native service offers.
// Built once from generated data (embedded.hpp) and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvedoro::grants {

// A typed scope value tree: null, boolean, number, text, list or map, interpreted only by the
// service that owns the scope.
using ScopeValue = nlohmann::json;
using ScopeList = std::vector<ScopeValue>;

struct OperationPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowedOperations;
  std::vector<std::string> deniedOperations;
  // Absent and present-but-empty are distinct states.
  std::optional<ScopeList> scopeAllow;
  std::optional<ScopeList> scopeDeny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint32_t> version;
};

struct PermissionBundle {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> members;
};

struct ServiceCatalogue {
  std::string key;
  std::optional<PermissionBundle> defaultBundle;
  std::map<std::string, OperationPermission, std::less<>> permissions;
  std::map<std::string, PermissionBundle, std::less<>> bundles;
  std::optional<nlohmann::json> globalScopeSchema;
};

using CatalogueMap = std::map<std::string, ServiceCatalogue, std::less<>>;

const ServiceCatalogue* find_catalogue(const CatalogueMap& map, std::string_view key);
const OperationPermission* find_permission(const ServiceCatalogue& catalogue,
                                           std::string_view identifier);
// "default" yields the default bundle.
const PermissionBundle* find_bundle(const ServiceCatalogue& catalogue, std::string_view identifier);

// What a permission or bundle grants once every nested bundle is expanded.
struct Expansion {
  std::vector<std::string> permissions;  // "<catalogue>:<identifier>" of every permission reached
  std::vector<std::string> allowedOperations;
  std::vector<std::string> deniedOperations;
  ScopeList scopeAllow;
  ScopeList scopeDeny;
};

// Expands `reference` as seen from catalogue `fromKey`: a bare identifier names an entry of that
// catalogue, "<catalogue key>:<identifier>" (split at the last colon) an entry of another one.
// Scope entries of permissions bound to other platforms drop out. Throws std::out_of_range for
// an unknown reference.
Expansion expand(const CatalogueMap& map, std::string_view fromKey, std::string_view reference,
                 std::string_view platform);

}  // namespace ruvedoro::grants
