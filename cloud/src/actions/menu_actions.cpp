// /system/menu/getMenuList and getMenuDetail: the menu page reads the route tree the back end
// serves, as menu entries. Menus are not edited anywhere: the tree comes from the catalogue.
#include <optional>

#include "actions/function_tables.h"
#include "actions/params.h"
#include "catalog/catalog.h"
#include "core/errors.h"

namespace pelor::actions {
namespace {

using nlohmann::json;

bool isFrame(const json& route) {
  auto component = route.value("component", "");
  return component == "Layout" || component == "ParentView";
}

std::string permissionText(const json& p) {
  if (p.is_string()) return p.get<std::string>();
  std::string out;
  if (p.is_array())
    for (const auto& code : p)
      if (code.is_string()) out += (out.empty() ? "" : ",") + code.get<std::string>();
  return out;
}

// A route record as a menu entry: directories (frames and records with children) and pages.
json entryOf(const json& route, const std::string& parentId) {
  auto id = route.value("name", route.value("path", ""));
  bool directory = isFrame(route) || !route.value("children", json::array()).empty();
  json children = json::array();
  for (const auto& child : route.value("children", json::array()))
    children.push_back(entryOf(child, id));
  return {{"id", id},
          {"parentId", parentId},
          {"type", directory ? 1 : 2},
          {"title", route.value("title", "")},
          {"path", route.value("path", "")},
          {"redirect", route.value("redirect", "")},
          {"component", route.value("component", "")},
          {"icon", route.value("icon", "")},
          {"svgIcon", route.value("svgIcon", "")},
          {"sort", route.value("sort", 0)},
          {"status", 1},
          {"hidden", route.value("hidden", false)},
          {"keepAlive", route.value("keepAlive", false)},
          {"breadcrumb", route.value("breadcrumb", true)},
          {"alwaysShow", false},
          {"showInTabs", true},
          {"permission", permissionText(route.value("permission", json()))},
          {"children", std::move(children)}};
}

const json& menuTree() {
  static const json tree = [] {
    json out = json::array();
    for (const auto& route : catalog::routes_for({}, true)) out.push_back(entryOf(route, ""));
    return out;
  }();
  return tree;
}

std::optional<json> findEntry(const json& entries, const std::string& id) {
  for (const auto& e : entries) {
    if (e["id"] == id) {
      auto found = e;
      found.erase("children");
      return found;
    }
    if (auto below = findEntry(e["children"], id)) return below;
  }
  return std::nullopt;
}

json getMenuList(Call&) { return menuTree(); }

json getMenuDetail(Call& call) {
  auto entry = findEntry(menuTree(), textField(call.data, "id"));
  if (!entry) throw err::refused("菜单不存在");
  return *entry;
}

}  // namespace

void registerMenuActions(ActionTable& table) {
  // Sent with the leading slash, as the page names them.
  table.add("/system/menu/getMenuList", adminOnly(), Tx::Read, getMenuList);
  table.add("/system/menu/getMenuDetail", adminOnly(), Tx::Read, getMenuDetail);
}

}  // namespace pelor::actions
