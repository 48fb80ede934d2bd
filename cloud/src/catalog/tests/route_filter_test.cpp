/*
 * Tests permits and filter_routes on hand-built records. page and frame build leaf and frame
 * records. fixture gives a two-area tree with a nested frame and a hidden parameter page. paths
 * reduces a level to its list of paths for comparison. The cases trace which records survive for
 * given held codes, how siblings are ordered, where frames redirect, and that filtering leaves its
 * input unchanged.
 */
#include "catalog/route_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelor::catalog {
namespace {

using nlohmann::json;

TEST(Permits, FollowsThePagePermissionCheck) {
  const PermissionSet held{"sales-orders-create"};
  struct Case {
    const char* name;
    json permission;
    bool all_rights;
    bool expected;
  };
  // The two all_rights cases near the end show that it passes any code text but not an empty list;
  // the number 42 passes nothing.
  const std::vector<Case> cases = {
      {"no permission", json(), false, true},
      {"empty text", "", false, true},
      {"held code", "sales-orders-create", false, true},
      {"missing code", "sales-orders-approve", false, false},
      {"list with one held code", json{"stock-query", "sales-orders-create"}, false, true},
      {"list without held code", json{"stock-query"}, false, false},
      {"empty list", json::array(), false, false},
      {"empty list with all rights", json::array(), true, false},
      {"missing code with all rights", "system-manage", true, true},
      {"malformed value", 42, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permits(c.permission, held, c.all_rights), c.expected) << c.name;
  }
}

json page(const std::string& path, json permission = json(), bool menu = true) {
  // hidden is the inverse of menu, so page(..., false) builds a page that can be opened but is
  // never a redirect target.
  json record = {{"path", path}, {"component", "some/view"}, {"hidden", !menu}};
  // A null permission leaves the key out, so the record has no permission and always passes.
  if (!permission.is_null()) record["permission"] = std::move(permission);
  return record;
}

json frame(const std::string& component, const std::string& path, json permission, json children) {
  return {{"path", path},
          {"component", component},
          {"hidden", false},
          {"permission", std::move(permission)},
          {"children", std::move(children)}};
}

std::vector<std::string> paths(const json& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.at("path"));
  return out;
}

// /a (Layout, code a) > /a/list (a-query), /a/detail/:id (hidden, a-query or a-create),
// /a/more (ParentView, a-more) > /a/more/x (a-x), /a/more/y (a-y); /b (Layout, b) > /b/list
json fixture() {
  return json::array(
      {frame("Layout", "/a", "a",
             {page("/a/list", "a-query"), page("/a/detail/:id", {"a-query", "a-create"}, false),
              frame("ParentView", "/a/more", "a-more",
                    {page("/a/more/x", "a-x"), page("/a/more/y", "a-y")})}),
       frame("Layout", "/b", "b", {page("/b/list")})});
}

TEST(FilterRoutes, KeepsOnlyWhatTheMemberHoldsAtEveryDepth) {
  // /a passes on a. /a/list needs a-query and goes. /a/detail/:id passes on a-create. /a/more
  // passes on a-more and keeps only /a/more/y. /b needs b and goes.
  const auto routes = filter_routes(fixture(), {"a", "a-create", "a-more", "a-y"}, false);
  ASSERT_EQ(paths(routes), std::vector<std::string>{"/a"});
  const auto& area = routes[0]["children"];
  EXPECT_EQ(paths(area), (std::vector<std::string>{"/a/detail/:id", "/a/more"}));
  EXPECT_EQ(paths(area[1]["children"]), std::vector<std::string>{"/a/more/y"});
}

TEST(FilterRoutes, RemovedParentTakesItsSubtreeAndEmptiedParentStays) {
  // Holding a-x is not enough, because /a/more needs a-more and takes /a/more/x with it. /a/list
  // and the detail page need a-query or a-create, so /a is kept with no children.
  const auto without_more = filter_routes(fixture(), {"a", "a-x"}, false);
  EXPECT_EQ(paths(without_more[0]["children"]), std::vector<std::string>{});

  const auto routes = filter_routes(fixture(), {"b"}, false);
  ASSERT_EQ(paths(routes), std::vector<std::string>{"/b"});
  // /b/list carries no permission, so it passes for anyone who keeps /b.
  EXPECT_EQ(paths(routes[0]["children"]), std::vector<std::string>{"/b/list"});
}

TEST(FilterRoutes, AllRightsKeepsEveryRecord) {
  const auto routes = filter_routes(fixture(), {}, true);
  ASSERT_EQ(paths(routes), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(routes[0]["children"].size(), 3u);
  EXPECT_EQ(routes[0]["children"][2]["children"].size(), 2u);
}

TEST(FilterRoutes, SortsSiblingsStablyWithMissingSortAsZero) {
  auto second = page("/second");
  second["sort"] = 2;
  auto negative = page("/negative");
  negative["sort"] = -1;
  // Sorts of 2, none, -1 and none come out as -1, then the two unsorted pages in input order, then
  // 2.
  const json tree = json::array({second, page("/unsorted-1"), negative, page("/unsorted-2")});
  EXPECT_EQ(paths(filter_routes(tree, {}, false)),
            (std::vector<std::string>{"/negative", "/unsorted-1", "/unsorted-2", "/second"}));
}

TEST(FilterRoutes, FrameRedirectsToItsFirstRemainingMenuEntry) {
  struct Case {
    const char* name;
    PermissionSet held;
    std::string area_redirect;
  };
  // With a-query held, /a/list is the first menu child. Without it, /a/more is a menu frame whose
  // first page, /a/more/x, becomes the target. The detail page is hidden, so when it alone
  // remains, or when /a/more is kept but emptied, nothing is left to redirect to.
  const std::vector<Case> cases = {
      {"list held", {"a", "a-query", "a-more", "a-x"}, "/a/list"},
      {"only the nested page", {"a", "a-more", "a-x"}, "/a/more/x"},
      {"only hidden detail", {"a", "a-create"}, "noRedirect"},
      {"nested frame emptied", {"a", "a-create", "a-more"}, "noRedirect"},
  };
  for (const auto& c : cases) {
    const auto routes = filter_routes(fixture(), c.held, false);
    // routes[0] is /a in every case, since no case holds b.
    EXPECT_EQ(routes[0]["redirect"], c.area_redirect) << c.name;
  }
}

TEST(FilterRoutes, LeavesTheSourceTreeUntouched) {
  const auto tree = fixture();
  const auto before = tree;
  filter_routes(tree, {"a"}, false);
  // filter_routes works on copies of the kept records, so the fixture still equals the copy taken
  // before the call.
  EXPECT_EQ(tree, before);
}

}  // namespace
}  // namespace pelor::catalog
