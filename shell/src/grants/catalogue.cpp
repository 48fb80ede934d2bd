/*
 * Looks up permissions and bundles in the service catalogues and flattens a reference into
 * everything it grants. expand hands the work to expand_into, which follows bundle members
 * recursively, resolving each bare member against the catalogue of the bundle that holds it. Along
 * the way it collects operations, scope entries and the names of the permissions reached.
 * Permissions bound to other platforms are skipped whole, and an unknown reference or nesting
 * deeper than kMaxDepth throws std::out_of_range.
 */
#include "catalogue.h"

#include <algorithm>
#include <stdexcept>

namespace ruvedoro::grants {

const ServiceCatalogue* find_catalogue(const CatalogueMap& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

const OperationPermission* find_permission(const ServiceCatalogue& catalogue,
                                           std::string_view identifier) {
  auto it = catalogue.permissions.find(identifier);
  return it == catalogue.permissions.end() ? nullptr : &it->second;
}

const PermissionBundle* find_bundle(const ServiceCatalogue& catalogue,
                                    std::string_view identifier) {
  // "default" is always answered from defaultBundle, so a bundle stored under that name in the
  // bundles map is never returned.
  if (identifier == "default") return catalogue.defaultBundle ? &*catalogue.defaultBundle : nullptr;
  auto it = catalogue.bundles.find(identifier);
  return it == catalogue.bundles.end() ? nullptr : &it->second;
}

namespace {

// Bundles are data of our own and never nest deeply; the limit only stops a cycle.
constexpr int kMaxDepth = 16;

// No platform list means every platform; an empty list means none.
bool applies_on(const OperationPermission& permission, std::string_view platform) {
  if (!permission.platforms) return true;
  const auto& list = *permission.platforms;
  return std::find(list.begin(), list.end(), platform) != list.end();
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void expand_into(Expansion& out, const CatalogueMap& map, std::string_view fromKey,
                 std::string_view reference, std::string_view platform, int depth) {
  // The top reference is at depth 0 and each bundle level adds one, so a cycle of bundles reaches
  // 17 and throws instead of recursing without end.
  if (depth > kMaxDepth)
    throw std::out_of_range("bundle nesting too deep at " + std::string(reference));
  std::string_view key = fromKey;
  std::string_view identifier = reference;
  // Splitting at the last colon lets a catalogue key hold colons: "a:b:read" names "read" in
  // catalogue "a:b". A bare name stays in fromKey.
  if (auto colon = reference.rfind(':'); colon != std::string_view::npos) {
    key = reference.substr(0, colon);
    identifier = reference.substr(colon + 1);
  }
  const ServiceCatalogue* catalogue = find_catalogue(map, key);
  if (!catalogue) throw std::out_of_range("unknown catalogue " + std::string(key));
  // A permission wins over a bundle of the same identifier, because permissions are looked up
  // first.
  if (const auto* permission = find_permission(*catalogue, identifier)) {
    if (!applies_on(*permission, platform)) return;
    // A permission reached through two bundles is appended each time; nothing here removes
    // duplicates.
    out.permissions.push_back(std::string(key) + ":" + std::string(identifier));
    append(out.allowedOperations, permission->allowedOperations);
    append(out.deniedOperations, permission->deniedOperations);
    if (permission->scopeAllow)
      out.scopeAllow.insert(out.scopeAllow.end(), permission->scopeAllow->begin(),
                            permission->scopeAllow->end());
    if (permission->scopeDeny)
      out.scopeDeny.insert(out.scopeDeny.end(), permission->scopeDeny->begin(),
                           permission->scopeDeny->end());
    return;
  }
  const PermissionBundle* bundle = find_bundle(*catalogue, identifier);
  if (!bundle) throw std::out_of_range("unknown permission " + std::string(reference));
  // Members are resolved from `key`, the catalogue holding this bundle, so bare member names refer
  // to it rather than to the caller's fromKey.
  for (const auto& member : bundle->members)
    expand_into(out, map, key, member, platform, depth + 1);
}

}  // namespace

Expansion expand(const CatalogueMap& map, std::string_view fromKey, std::string_view reference,
                 std::string_view platform) {
  Expansion out;
  expand_into(out, map, fromKey, reference, platform, 0);
  return out;
}

}  // namespace ruvedoro::grants
