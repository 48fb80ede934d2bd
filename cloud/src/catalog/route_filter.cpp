/*
 * Filters a JSON route tree level by level. filter_level keeps each object record whose permission
 * passes permits and copies it. It then filters the copy's children the same way. For frame
 * records, it sets redirect from the already filtered and sorted children through first_menu_page.
 * The source tree is only read; every kept record is a copy.
 */
#include "catalog/route_filter.h"

#include <algorithm>
#include <optional>
#include <string>

namespace pelor::catalog {
namespace {

using nlohmann::json;

bool holds(const json& code, const PermissionSet& held, bool all_rights) {
  if (!code.is_string()) return false;
  // A list entry that is not a string never passes, even with all_rights.
  return all_rights || held.contains(code.get_ref<const std::string&>());
}

double sort_key(const json& record) {
  const auto it = record.find("sort");
  return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool is_frame(const json& record) {
  const auto component = record.value("component", std::string{});
  return component == "Layout" || component == "ParentView";
}

bool is_menu_entry(const json& record) {
  const auto it = record.find("hidden");
  // Only an explicit hidden: false counts as a menu entry; a missing or non-boolean hidden does
  // not.
  return it != record.end() && it->is_boolean() && !it->get<bool>();
}

// Path of the first page at or below `record` that shows in the menu, in menu order.
std::optional<std::string> first_menu_page(const json& record) {
  if (!is_frame(record)) {
    return is_menu_entry(record) ? std::optional(record.value("path", std::string{}))
                                 : std::nullopt;
  }
  const auto children = record.find("children");
  if (children == record.end() || !children->is_array()) return std::nullopt;
  for (const auto& child : *children) {
    // Hidden children are skipped along with their whole subtree, so pages under a hidden frame
    // never become a redirect target.
    if (!is_menu_entry(child)) continue;
    if (auto path = first_menu_page(child)) return path;
  }
  return std::nullopt;
}

json filter_level(const json& records, const PermissionSet& held, bool all_rights) {
  json kept = json::array();
  if (!records.is_array()) return kept;
  for (const auto& record : records) {
    // Entries that are not objects are dropped. A record without a permission reads as null here,
    // which permits lets through.
    if (!record.is_object() || !permits(record.value("permission", json()), held, all_rights)) {
      continue;
    }
    json copy = record;
    if (const auto children = record.find("children"); children != record.end()) {
      copy["children"] = filter_level(*children, held, all_rights);
    }
    // Runs after the children were filtered and sorted, so the redirect points at the first
    // remaining menu page in menu order; a frame without children gets "noRedirect".
    if (is_frame(copy)) copy["redirect"] = first_menu_page(copy).value_or("noRedirect");
    kept.push_back(std::move(copy));
  }
  // stable_sort keeps equal keys in source order: sorts of -1, 0, 0, 2 keep the two zeros in the
  // order they came.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const json& a, const json& b) { return sort_key(a) < sort_key(b); });
  return kept;
}

}  // namespace

bool permits(const nlohmann::json& permission, const PermissionSet& held, bool all_rights) {
  if (permission.is_null()) return true;
  if (permission.is_string()) {
    return permission.get_ref<const std::string&>().empty() || holds(permission, held, all_rights);
  }
  if (permission.is_array()) {
    // any_of over an empty list is false, so [] fails even with all_rights.
    return std::any_of(permission.begin(), permission.end(),
                       [&](const json& code) { return holds(code, held, all_rights); });
  }
  return false;
}

nlohmann::json filter_routes(const nlohmann::json& tree, const PermissionSet& held,
                             bool all_rights) {
  return filter_level(tree, held, all_rights);
}

}  // namespace pelor::catalog
