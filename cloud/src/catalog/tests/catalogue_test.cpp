/*
 * Checks the shape of the compiled-in permission catalogue. It covers the counts of groups, menus
 * and codes, and where the added codes sit. It checks that every code but three is offered by some
 * menu, in catalogue order and with distinct labels, and that every menu belongs to a group. The
 * system-pages code and the member rights must stay outside the role codes. It also checks the
 * view key list and walks the region lookup from province to district. The helpers read the
 * catalogue's lists in file order, which several checks depend on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace pelor::catalog {
namespace {

using nlohmann::json;

std::vector<std::string> code_order() {
  std::vector<std::string> order;
  // Codes in the order the catalogue lists them; the ordering checks compare positions in this
  // list.
  for (const auto& entry : permission_catalogue().at("codes")) order.push_back(entry.at("code"));
  return order;
}

std::set<std::string> menu_ids() {
  std::set<std::string> ids;
  // A set, so a repeated menu id shows up as a size smaller than the 40 menus.
  for (const auto& menu : permission_catalogue().at("menus")) ids.insert(menu.at("menu_id"));
  return ids;
}

// Codes that pages check on stock and delivery documents, added after the original 170 so a
// role can grant them; each belongs to the menu of its page.
const std::vector<std::pair<std::string, std::string>> kAddedCodes = {
    {"stock-orders-approve", "m-stock-inout"},
    {"stock-orders-delete", "m-stock-inout"},
    {"stock-delete-goods", "m-stock-goods"},
    {"transfer-orders-create", "m-stock-transfer"},
    {"transfer-orders-approve", "m-stock-transfer"},
    {"transfer-orders-delete", "m-stock-transfer"},
    {"invetak-orders-create", "m-stock-invetak"},
    {"invetak-orders-approve", "m-stock-invetak"},
    {"invetak-orders-delete", "m-stock-invetak"},
    {"deliver-orders-complete", "m-deliver-create"},
    {"deliver-orders-deploy", "m-deliver-create"},
    {"deliver-template-create", "m-deliver-create"},
    {"deliver-template-delete", "m-deliver-create"},
};

TEST(PermissionCatalogue, HasTheFixedListsPlusTheAddedCodes) {
  const auto& catalogue = permission_catalogue();
  EXPECT_EQ(catalogue.at("groups").size(), 8u);
  EXPECT_EQ(catalogue.at("menus").size(), 40u);
  const auto order = code_order();
  // 170 plus the 13 added codes gives 183. The first 170 codes fill positions 0 to 169, and the
  // added codes follow at 170 to 182 in kAddedCodes order.
  ASSERT_EQ(order.size(), 170u + kAddedCodes.size());
  EXPECT_EQ(order.front(), "store-manage");
  EXPECT_EQ(order[169], "deliver-orders-print");  // the original list stays first, in order
  for (std::size_t i = 0; i < kAddedCodes.size(); ++i) {
    EXPECT_EQ(order[170 + i], kAddedCodes[i].first);
  }
  // The set drops repeats, so any duplicated code makes it smaller than the ordered list.
  EXPECT_EQ(permission_codes().size(), order.size()) << "codes must be unique";
}

TEST(PermissionCatalogue, EveryEntryIsComplete) {
  for (const auto& group : permission_catalogue().at("groups")) {
    EXPECT_FALSE(group.at("group_id").get<std::string>().empty());
    EXPECT_FALSE(group.at("name").get<std::string>().empty());
  }
  for (const auto& entry : permission_catalogue().at("codes")) {
    EXPECT_FALSE(entry.at("name").get<std::string>().empty()) << entry.at("code");
  }
  // 40 distinct ids against the 40 menus counted above means no menu id repeats.
  EXPECT_EQ(menu_ids().size(), 40u) << "menu ids must be unique";
}

TEST(PermissionCatalogue, MenusListKnownCodesInCatalogueOrder) {
  const auto order = code_order();
  for (const auto& menu : permission_catalogue().at("menus")) {
    std::vector<std::size_t> positions;
    for (const auto& code : menu.at("permissions")) {
      // Takes each listed code's index in the catalogue. A menu that lists codes at indexes 12 and
      // then 7 fails the is_sorted check below.
      const auto at = std::find(order.begin(), order.end(), code.get<std::string>());
      ASSERT_NE(at, order.end()) << menu.at("menu_id") << " lists unknown " << code;
      positions.push_back(static_cast<std::size_t>(at - order.begin()));
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << menu.at("menu_id");
  }
}

TEST(PermissionCatalogue, CheckBoxesOfOneMenuHaveDistinctLabels) {
  std::map<std::string, std::string> label;
  for (const auto& entry : permission_catalogue().at("codes"))
    label[entry.at("code")] = entry.at("name");
  for (const auto& menu : permission_catalogue().at("menus")) {
    std::set<std::string> seen;
    for (const auto& code : menu.at("permissions")) {
      EXPECT_TRUE(seen.insert(label[code]).second)
          << menu.at("menu_id") << " shows " << label[code] << " twice";
    }
  }
}

TEST(PermissionCatalogue, OnlyTheThreeKnownCodesCannotBeAssigned) {
  std::set<std::string> assignable;
  for (const auto& menu : permission_catalogue().at("menus")) {
    for (const auto& code : menu.at("permissions")) assignable.insert(code);
  }
  std::set<std::string> unassignable;
  for (const auto& code : code_order()) {
    // Codes that no menu lists can still be held, but no role dialog offers them; exactly these
    // three are expected.
    if (!assignable.contains(code)) unassignable.insert(code);
  }
  EXPECT_EQ(unassignable, (std::set<std::string>{"sales-refund-share", "stock-invetak-approve",
                                                 "stock-transfer-approve"}));
}

TEST(PermissionCatalogue, AddedCodesSitUnderTheirPagesMenu) {
  for (const auto& [code, menu_id] : kAddedCodes) {
    const auto& menus = permission_catalogue().at("menus");
    // Finds the added code's menu by its id and requires the code among that menu's permissions,
    // not merely somewhere in the catalogue.
    const auto menu = std::find_if(menus.begin(), menus.end(),
                                   [&](const json& m) { return m.at("menu_id") == menu_id; });
    ASSERT_NE(menu, menus.end()) << menu_id;
    const auto& codes = menu->at("permissions");
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  }
}

// What the role dialog shows: per group, the menus of the catalogue whose id the group lists.
std::vector<std::string> dialog_menus(const std::string& group_name) {
  // The group is found by its display name. The names come out in the order of the catalogue's
  // menus list, not in the order of the group's children.
  const auto& groups = permission_catalogue().at("groups");
  const auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const json& g) { return g.at("name") == group_name; });
  const auto& children = group->at("children");
  std::vector<std::string> names;
  for (const auto& menu : permission_catalogue().at("menus")) {
    if (std::find(children.begin(), children.end(), menu.at("menu_id")) != children.end()) {
      names.push_back(menu.at("name"));
    }
  }
  return names;
}

TEST(PermissionCatalogue, GroupsOfferTheirMenusInCatalogueOrder) {
  // The first group is checked name by name, and two more are checked by count.
  EXPECT_EQ(dialog_menus("销售"),
            (std::vector<std::string>{"销售模块", "销售开单", "销售退单", "销售报表", "销售统计"}));
  EXPECT_EQ(dialog_menus("商品").size(), 5u);
  EXPECT_EQ(dialog_menus("进货").size(), 5u);
  std::set<std::string> grouped;
  // Every menu id must appear under some group; a menu in no group would never reach dialog_menus.
  for (const auto& group : permission_catalogue().at("groups")) {
    for (const auto& id : group.at("children")) grouped.insert(id);
  }
  for (const auto& id : menu_ids()) EXPECT_TRUE(grouped.contains(id)) << id << " in no group";
}

TEST(PermissionCatalogue, SystemPagesCodeIsNotGrantable) {
  EXPECT_FALSE(permission_codes().contains(std::string(kSystemPagesPermission)));
}

// Rights set on a member rather than a role: each with its label and help, none a role code.
TEST(PermissionCatalogue, MemberRightsAreListedApartFromRoleCodes) {
  std::vector<std::string> rights;
  for (const auto& entry : permission_catalogue().at("member_rights")) {
    rights.push_back(entry.at("code"));
    EXPECT_FALSE(entry.at("name").get<std::string>().empty());
    EXPECT_FALSE(entry.at("desc").get<std::string>().empty());
    // A member right must never also be a role code. The list is compared in order, so reordering
    // member_rights in the catalogue fails the test.
    EXPECT_FALSE(permission_codes().contains(entry.at("code"))) << entry.at("code");
  }
  EXPECT_EQ(rights,
            (std::vector<std::string>{"query-orders-all", "approve-orders-all", "delete-orders-all",
                                      "query-store-all", "update-store-all"}));
}

TEST(ViewKeys, AreTheUniqueViewPaths) {
  const auto& keys = view_keys();
  // Expects 197 entries with no repeats, each written without ".vue" and without a leading slash.
  EXPECT_EQ(keys.size(), 197u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  for (const auto& key : keys) {
    EXPECT_TRUE(key.find(".vue") == std::string::npos && key.front() != '/') << key;
  }
}

// Each level answers its children with their parent and kind, so a picker can walk
// province → city → district by code alone.
TEST(Regions, WalkFromProvinceToDistrictByCode) {
  struct Case {
    std::string parent, child, name;
    int type;
  };
  // A district's parent is its first four digits plus "00", so "419001" is listed under "419000".
  const std::vector<Case> cases = {
      {"", "340000", "安徽省", 0},       {"340000", "340100", "合肥市", 1},
      {"340100", "340104", "蜀山区", 2}, {"110000", "110100", "北京市", 1},
      {"419000", "419001", "济源市", 2},
  };
  for (const auto& c : cases) {
    const auto& level = regions_under(c.parent);
    auto it = std::find_if(level.begin(), level.end(),
                           [&](const json& r) { return r["code"] == c.child; });
    ASSERT_NE(it, level.end()) << c.parent << " → " << c.child;
    EXPECT_EQ((*it)["name"], c.name);
    EXPECT_EQ((*it)["type"], c.type);
    EXPECT_EQ((*it)["parent_code"], c.parent);
    // Every sibling at a level must share the case's type, so a level never mixes provinces,
    // cities and districts.
    for (const auto& r : level) EXPECT_EQ(r["type"], c.type) << r.dump();
  }
  EXPECT_GE(regions_under("").size(), 31u);
  // A district has no children, an unknown code has none, and a short prefix like "34" matches no
  // parent key, so all three give the empty array.
  for (const auto& leaf : {"340104", "nope", "34"}) EXPECT_TRUE(regions_under(leaf).empty());
}

}  // namespace
}  // namespace pelor::catalog
