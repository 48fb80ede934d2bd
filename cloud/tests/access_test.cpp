/*
 * Tests how a member's permission set and role are worked out and when loading a company context
 * is refused. The pure permission and role functions are called directly. MembershipTest builds a
 * store with an owner, a clerk and a company "Shop" created by the owner, edits member and role
 * rows, and checks what loadContext returns or the code of the BizError it throws.
 */
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "company/company_context.h"
#include "company/company_store.h"
#include "core/errors.h"
#include "fixture.h"

using namespace pelor;
using company::loadContext;

// Role permissions and the member's own rights are united. "all-price" is replaced by the five
// price codes and is not kept itself.
TEST(Permissions, RolesAndMemberRightsUniteAndAllPriceExpands) {
  auto set = company::resolvePermissions({"sales-orders-query", "all-price"}, {"stock-query"});
  for (const char* code : {"sales-orders-query", "stock-query", "price", "bid-price", "min-price",
                           "market-price", "cost-price"})
    EXPECT_TRUE(set.count(code)) << code;
  EXPECT_FALSE(set.count("all-price"));
}

// The creator flag wins over any role ids. "manager-admin" among the role ids gives "admin";
// anything else gives "user".
TEST(Permissions, RoleFollowsCreatorThenAdminRoleId) {
  EXPECT_EQ(company::roleOf(true, {}), "creator");
  EXPECT_EQ(company::roleOf(true, {"manager-admin"}), "creator");
  EXPECT_EQ(company::roleOf(false, {"x", "manager-admin"}), "admin");
  EXPECT_EQ(company::roleOf(false, {"x"}), "user");
}

// Members initialise in declaration order: the lease before the users, and the owner before the
// company that names it.
class MembershipTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  store::Lease conn = f.db.acquire();
  std::string owner = accounts::createUser(*conn, {"owner", "", "", "Owner"}, f.clock.now);
  std::string clerk = accounts::createUser(*conn, {"clerk", "", "", "Clerk"}, f.clock.now);
  std::string shop = company::createCompany(*conn, "Shop", owner, f.clock.now);

  // Reduces loadContext to "ok" or the code of the BizError it throws.
  std::string codeOf(const std::string& user) {
    try {
      loadContext(*conn, user, shop);
      return "ok";
    } catch (const BizError& e) {
      return e.code().get<std::string>();
    }
  }
};

// The updates build on one another, because each touches every clerk row. The fourth case, for
// instance, restores user_state but sets deleted, and the last undoes deleted while allowing only
// the "mp" platform.
TEST_F(MembershipTest, OnlyActivePcMembersGetAContext) {
  company::addMember(*conn, {shop, clerk, "Clerk", "", {}, {"sales-orders-query"}}, f.clock.now);
  struct Case {
    const char* update;  // applied to the clerk's membership before the check
    const char* expected;
  } cases[] = {
      {"UPDATE member SET state = 1", "ok"},
      {"UPDATE member SET state = 0", "uni-id-company-member-failed"},
      {"UPDATE member SET state = 1, user_state = 0", "uni-id-company-member-failed"},
      {"UPDATE member SET user_state = 1, deleted = 1", "uni-id-company-member-failed"},
      {"UPDATE member SET deleted = 0, platforms = '[\"mp\"]'",
       "uni-id-account-not-exists-in-current-app"},
  };
  for (const auto& c : cases) {
    conn->execute(std::string(c.update) + " WHERE user_id = ?", {clerk});
    EXPECT_EQ(codeOf(clerk), c.expected) << c.update;
  }
  // Creating the company gives the owner no member row, so the owner gets no context either.
  EXPECT_EQ(codeOf(owner), "uni-id-company-member-failed");  // the creator without a member row
}

// Role r2 is disabled (state 0), so its "goods-edit" is left out. holdsAny is true when any listed
// code is held, and false for an empty list.
TEST_F(MembershipTest, PermissionsComeFromEnabledRolesAndOwnRights) {
  company::addMember(*conn, {shop, clerk, "Clerk", "", {"r1", "r2"}, {"stock-query"}}, f.clock.now);
  conn->execute(
      "INSERT INTO role (_id, company_id, name, state, permissions, create_time, update_time) "
      "VALUES ('r1', ?, 'on', 1, '[\"sales-orders-query\"]', 1, 1), "
      "('r2', ?, 'off', 0, '[\"goods-edit\"]', 1, 1)",
      {shop, shop});
  auto ctx = loadContext(*conn, clerk, shop);
  EXPECT_EQ(ctx.role, "user");
  EXPECT_EQ(ctx.permissions, (catalog::PermissionSet{"sales-orders-query", "stock-query"}));
  EXPECT_TRUE(ctx.holdsAny({"goods-edit", "stock-query"}));
  EXPECT_FALSE(ctx.holdsAny({"goods-edit"}));
  EXPECT_FALSE(ctx.holdsAny({}));
}

// The owner with no roles still gets "creator". The clerk with "manager-admin" gets "admin" and
// holds "goods-edit" although no role row grants it.
TEST_F(MembershipTest, CreatorAndAdminHoldEveryCode) {
  company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
  company::addMember(*conn, {shop, clerk, "Clerk", "", {"manager-admin"}, {}}, f.clock.now);
  EXPECT_EQ(loadContext(*conn, owner, shop).role, "creator");
  auto admin = loadContext(*conn, clerk, shop);
  EXPECT_EQ(admin.role, "admin");
  EXPECT_TRUE(admin.holdsAny({"goods-edit"}));
  auto json = admin.toJson();
  for (const char* key : {"_id", "name", "role", "role_ids", "permissions", "member_name"})
    EXPECT_TRUE(json.contains(key)) << key;
}
