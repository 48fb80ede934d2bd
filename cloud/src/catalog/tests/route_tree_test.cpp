// Checks on the route tree seed as the back end serves it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace pelor::catalog {
namespace {

using nlohmann::json;

// Pre-order walk: each record is visited before its children, with depth 0 for the top-level
// areas.
void for_each_record(const json& records, const std::function<void(const json&, int)>& visit,
                     int depth = 0) {
  for (const auto& record : records) {
    visit(record, depth);
    if (record.contains("children")) for_each_record(record["children"], visit, depth + 1);
  }
}

std::vector<std::string> codes_of(const json& permission) {
  if (permission.is_string()) return {permission.get<std::string>()};
  // Any non-string permission is read as a list of texts; a value of another type makes get throw.
  return permission.get<std::vector<std::string>>();
}

std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  // Empty pieces are dropped, so "/a//b" and "a/b" both give [a, b].
  for (std::string part; std::getline(in, part, '/');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Matches a concrete path against a route pattern (":name" one segment, ":name?" optional).
bool matches(const std::string& pattern, const std::string& path) {
  // Literal segments must be equal, a parameter takes any one segment, and the path may not be
  // longer than the pattern. "/stock/goods/detail/:id/:skuId?" takes both ".../g1" and
  // ".../g1/k1". "/sales/orders/ordersDetail" stops before :id, which is not optional, so it
  // fails.
  const auto want = segments(pattern);
  const auto have = segments(path);
  std::size_t i = 0;
  for (; i < want.size(); ++i) {
    const bool param = want[i].front() == ':';
    const bool optional = param && want[i].back() == '?';
    // Once the path runs out, the answer is whether this pattern segment is optional; later
    // pattern segments are not looked at.
    if (i >= have.size()) return optional;
    if (!param && want[i] != have[i]) return false;
  }
  return i == have.size();
}

// The leaf route a path opens, or null.
json resolve(const json& tree, const std::string& path) {
  json found;
  for_each_record(tree, [&](const json& record, int) {
    // Only leaves are tried, and the found.is_null check keeps the first match in pre-order.
    if (found.is_null() && !record.contains("children") && matches(record["path"], path)) {
      found = record;
    }
  });
  return found;
}

const json& full_tree() {
  // No codes, but all_rights: every record carrying a code passes, as do those with none. Only a
  // record with an empty permission list would be dropped, which
  // EveryPermissionIsACatalogueOrSystemCode rules out.
  static const json tree = routes_for({}, true);
  return tree;
}

TEST(RouteTree, EveryComponentIsAFrameOrAViewKey) {
  const std::set<std::string> keys(view_keys().begin(), view_keys().end());
  for_each_record(full_tree(), [&](const json& record, int depth) {
    const std::string component = record.at("component");
    // Top-level records must be Layout, inner records with children must be ParentView, and leaves
    // must name a known view key.
    if (depth == 0) {
      EXPECT_EQ(component, "Layout") << record["path"];
    } else if (record.contains("children")) {
      EXPECT_EQ(component, "ParentView") << record["path"];
    } else {
      EXPECT_TRUE(keys.contains(component)) << record["path"] << " names " << component;
    }
  });
}

TEST(RouteTree, NamesAreUniqueAndNeverTheStaticOnes) {
  // Seeded with the two static route names, so a seed record that reuses either one fails.
  std::set<std::string> names{"Home", "HomeIndex"};
  for_each_record(full_tree(), [&](const json& record, int) {
    EXPECT_TRUE(names.insert(record.at("name").get<std::string>()).second) << record["name"];
  });
}

TEST(RouteTree, EveryPermissionIsACatalogueOrSystemCode) {
  for_each_record(full_tree(), [&](const json& record, int depth) {
    // A visible top-level area must carry a code; hidden ones may go without.
    if (depth == 0 && !record["hidden"].get<bool>()) {
      EXPECT_TRUE(record.contains("permission")) << "menu area without code: " << record["path"];
    }
    if (!record.contains("permission")) return;
    const auto codes = codes_of(record["permission"]);
    EXPECT_FALSE(codes.empty()) << record["path"];
    for (const auto& code : codes) {
      // The system-pages code is the one code allowed outside the catalogue.
      EXPECT_TRUE(permission_codes().contains(code) || code == kSystemPagesPermission)
          << record["path"] << " needs unknown " << code;
    }
  });
}

TEST(RouteTree, RecordsCarryDisplayFieldsAndAbsolutePaths) {
  std::set<std::string> paths;
  // All paths are gathered in a first pass, so an activeMenu may name a record that comes later in
  // the walk.
  for_each_record(full_tree(), [&](const json& record, int) { paths.insert(record["path"]); });
  for_each_record(full_tree(), [&](const json& record, int) {
    const std::string path = record.at("path");
    EXPECT_EQ(path.front(), '/') << path;
    EXPECT_TRUE(record.at("hidden").is_boolean()) << path;
    EXPECT_TRUE(record.at("keepAlive").is_boolean()) << path;
    EXPECT_TRUE(record.at("sort").is_number()) << path;
    EXPECT_TRUE(record.at("icon").get<std::string>().starts_with("icon-")) << path;
    EXPECT_FALSE(record.at("title").get<std::string>().empty()) << path;
    if (path.find(':') != std::string::npos) {
      EXPECT_TRUE(record["hidden"].get<bool>()) << path << " takes an id, so no menu entry";
    }
    // activeMenu is allowed only on hidden pages and must name a path that exists in the tree.
    if (record.contains("activeMenu")) {
      EXPECT_TRUE(record["hidden"].get<bool>()) << path;
      EXPECT_TRUE(paths.contains(record["activeMenu"])) << path << " lights a missing entry";
    }
  });
}

TEST(RouteTree, PathsOtherPagesOpenResolveToNamedViews) {
  // Concrete paths with sample ids in place of parameters; each must resolve to a leaf with a
  // non-empty name.
  const std::vector<std::string> targets = {
      // detail pages opened from document links (document type detail address + id)
      "/sales/orders/ordersDetail/d1", "/sales/orders/refundDetail/d1",
      "/purchase/orders/ordersDetail/d1", "/purchase/orders/refundDetail/d1",
      "/finance/receipt/detail/d1", "/finance/payment/detail/d1", "/finance/chargeoff/detail/d1",
      "/finance/transfer/detail/d1", "/finance/dailyIncpay/detail/d1", "/stock/orders/detail/d1",
      "/stock/invetak/detail/d1", "/stock/transfer/detail/d1", "/deliver/detail/d1",
      // forms and lists
      "/sales/orders/ordersCreate", "/sales/orders/ordersList", "/sales/orders/refundCreate",
      "/sales/orders/refundList", "/purchase/orders/ordersCreate", "/purchase/orders/refundCreate",
      "/purchase/orders/ordersList", "/purchase/orders/refundList", "/goods/create", "/goods/index",
      "/goods/brand/index", "/goods/units/index", "/goods/props/index", "/goods/category/index",
      "/store/index", "/store/detail/s1", "/supplier/index", "/stock/index", "/stock/orders/create",
      "/stock/invetak/create", "/stock/goods/batch-list", "/stock/goods/serial-list",
      "/stock/goods/batch-detail/b1", "/stock/goods/serial-detail/n1", "/finance/account/index",
      "/finance/receipt/create", "/finance/payment/create", "/finance/payment/index",
      "/finance/receipt/index", "/finance/dailyIncpay/create", "/finance/dailyIncpay/subject",
      "/finance/report/settleReport", "/deliver/index", "/deliver/address/index",
      "/deliver/template/index", "/system/user", "/system/dict/index", "/user/account", "/file",
      "/file/detail",
      // drill pages and the goods stock page with and without a SKU
      "/sales/report/storeReport/t1", "/sales/report/goodsReport/t1",
      "/sales/report/memberReport/t1", "/stock/goods/detail/g1", "/stock/goods/detail/g1/k1"};
  for (const auto& target : targets) {
    const auto route = resolve(full_tree(), target);
    ASSERT_FALSE(route.is_null()) << target << " opens no route";
    EXPECT_FALSE(route.value("name", "").empty()) << target;
  }
  EXPECT_TRUE(resolve(full_tree(), "/sales/orders/ordersDetail").is_null())
      << "a detail page without id must not match";
}

TEST(RouteTree, FormsStayAliveAcrossTabs) {
  for (const auto& form : {"/sales/orders/ordersCreate", "/purchase/orders/refundCreate",
                           "/goods/create", "/stock/transfer/create", "/finance/receipt/create"}) {
    // These forms' leaf routes must set keepAlive to true.
    EXPECT_TRUE(resolve(full_tree(), form).value("keepAlive", false)) << form;
  }
}

std::set<std::string> leaf_paths(const json& tree) {
  std::set<std::string> paths;
  for_each_record(tree, [&](const json& record, int) {
    // Leaves only; a frame is present whenever one of its leaves is.
    if (!record.contains("children")) paths.insert(record["path"]);
  });
  return paths;
}

TEST(RoutesFor, MemberSeesOnlyWhatTheCodesOpen) {
  struct Case {
    const char* name;
    PermissionSet held;
    std::set<std::string> leaves;
  };
  // sales-orders-create alone adds nothing, because the sales area needs sales-manage and a
  // removed area takes its pages with it.
  const std::vector<Case> cases = {
      {"nothing",
       {},
       {"/user/account", "/result/success/index", "/result/fail/index", "/result/thrid/callback",
        "/result/error/500"}},
      {"sales order maker",
       {"sales-manage", "sales-orders-create"},
       {"/sales/orders/ordersCreate", "/sales/orders/ordersDetail/:id"}},
      {"code without its area", {"sales-orders-create"}, {}},
      {"batch reader",
       {"stock-manage", "stock-query"},
       {"/stock/index", "/stock/goods/detail/:id/:skuId?", "/stock/goods/batch-list",
        "/stock/goods/batch-detail/:id", "/stock/goods/serial-list",
        "/stock/goods/serial-detail/:id"}},
  };
  // These are the leaves visible with no codes at all. Every case but "nothing" has them removed,
  // so its expected set lists only what its codes add.
  const auto always = leaf_paths(routes_for({}, false));
  for (const auto& c : cases) {
    auto leaves = leaf_paths(routes_for(c.held, false));
    if (std::string(c.name) != "nothing") {
      for (const auto& path : always) leaves.erase(path);
    }
    EXPECT_EQ(leaves, c.leaves) << c.name;
  }
}

TEST(RoutesFor, HoldingEveryCodeStillMissesOnlyTheSystemPages) {
  // Every catalogue code is held, but all_rights is not set, so a leaf must be visible exactly
  // when its permission is not the system-pages code.
  const PermissionSet everything(permission_codes().begin(), permission_codes().end());
  const auto member = leaf_paths(routes_for(everything, false));
  const auto& all = full_tree();
  for (const auto& path : leaf_paths(all)) {
    const auto route = resolve(all, path);
    // Only a permission equal to the single system code text counts here; a list containing that
    // code would not.
    const bool system_page = route.value("permission", json()) == kSystemPagesPermission;
    EXPECT_NE(member.contains(path), system_page) << path;
  }
}

}  // namespace
}  // namespace pelor::catalog
