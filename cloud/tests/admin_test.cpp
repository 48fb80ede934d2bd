// The administration through the dispatcher: members with names rebuilt from ids, logins made by
// an administrator or bound by the owner's scan, roles saved by merging, departments that never
// become their own ancestor, who may call what, a right change felt on the next call, the
// company profile, and a data reset that touches one company and keeps its counters.
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "admin/admin_actions.h"
#include "admin/member_rights.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_context.h"
#include "company/company_store.h"
#include "core/errors.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "reports/sales_facts.h"
#include "settle_invariants.h"
#include "stock/stock_engine.h"
#include "stock/warehouses.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Sets up two companies. shop has an owner, a manager holding the manager-admin role and a clerk
// granted only stock-query. other has its owner alone. Each user gets a session token.
class AdminTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables = buildTables();
  // The action table that both AreaCalls route their calls through.
  actions::ActionTable& app = tables.functions["pelor-app"];
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, other;
  std::string owner, admin, clerk, otherOwner;  // user ids
  std::string ownerMid, adminMid, clerkMid;
  std::string ownerToken, adminToken, clerkToken, otherToken;
  // area sends calls to shop with ownerToken unless a call passes its own token. elsewhere does
  // the same for other with otherToken.
  fixture::AreaCalls area{dispatcher, app, shop, ownerToken};
  fixture::AreaCalls elsewhere{dispatcher, app, other, otherToken};

  void SetUp() override {
    // Registers the admin scenes, which the mbbind QR scene used below depends on.
    admin::registerAdminScenes(f.services.scenes);
    auto conn = f.db.acquire();
    auto user = [&](const char* name) {
      return accounts::createUser(*conn, {name, "", "", name}, f.clock.now);
    };
    owner = user("owner"), admin = user("manager"), clerk = user("clerk");
    otherOwner = user("neighbour");
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    other = company::createCompany(*conn, "Other", otherOwner, f.clock.now);
    // The member form's last two lists hold role ids and direct permission codes; the admin gets
    // the manager-admin role and the clerk gets stock-query.
    ownerMid = company::addMember(*conn, {shop, owner, "老板", "", {}, {}}, f.clock.now);
    adminMid =
        company::addMember(*conn, {shop, admin, "经理", "", {"manager-admin"}, {}}, f.clock.now);
    clerkMid =
        company::addMember(*conn, {shop, clerk, "店员", "", {}, {"stock-query"}}, f.clock.now);
    company::addMember(*conn, {other, otherOwner, "邻居", "", {}, {}}, f.clock.now);
    // Both companies are seeded the same way, so their starting rows match.
    seedNewCompany(*conn, shop, f.clock.now);
    seedNewCompany(*conn, other, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    adminToken = f.services.sessions.issue(*conn, admin).token;
    clerkToken = f.services.sessions.issue(*conn, clerk).token;
    otherToken = f.services.sessions.issue(*conn, otherOwner).token;
  }

  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }
  // Expects a nonzero code and returns the answer's message, or an empty string if it has none.
  std::string refusal(const std::string& action, const json& data, const std::string& token = "") {
    auto answer = call(action, data, token);
    EXPECT_NE(answer["code"], 0) << action << " " << data.dump();
    return answer.value("message", "");
  }
  // The table name is spliced into the SQL, so only the fixed names used in these tests are
  // passed.
  int64_t count(const std::string& table, const std::string& company) {
    return f.db.acquire()
        ->queryOne("SELECT COUNT(*) AS n FROM " + table + " WHERE company_id = ?", {company})
        ->integer("n");
  }

  // Saving with an empty id creates the role. The id is then found by listing with the name as
  // keyword and matching it exactly, and is empty when no role matches.
  std::string newRole(const std::string& name, const json& codes) {
    ok("organization/role/save", {{"id", ""}, {"data", {{"name", name}, {"permissions", codes}}}});
    auto listed = ok("organization/role/list", {{"keyword", name}});
    for (const auto& r : listed["data"])
      if (r["name"] == name) return r["_id"];
    return "";
  }
  std::string newDept(const std::string& name, const std::string& parent = "") {
    ok("organization/department/save",
       {{"id", ""}, {"data", {{"name", name}, {"parent_id", parent}}}});
    // The department list answers with a plain array, unlike the role and member lists, which wrap
    // rows in "data".
    auto listed = ok("organization/department/list", {});
    for (const auto& d : listed)
      if (d["name"] == name) return d["_id"];
    return "";
  }
  // A valid name and mobile; keys in extra are added or override these.
  static json memberForm(const std::string& name, json extra = json::object()) {
    json form = {{"name", name}, {"telephone", "13800138000"}};
    form.update(extra);
    return form;
  }
  std::string newMember(const std::string& name, json extra = json::object()) {
    ok("organization/member/save", {{"id", ""}, {"data", memberForm(name, extra)}});
    return memberNamed(name)["_id"];
  }
  // Returns a null JSON value when no listed member has exactly this name.
  json memberNamed(const std::string& name, const std::string& token = "") {
    auto listed = ok("organization/member/list", {{"keyword", name}}, token);
    for (const auto& m : listed["data"])
      if (m["name"] == name) return m;
    return {};
  }
  // The named login's membership as the next call would see it.
  std::string contextOf(const std::string& userId) {
    // Reports what loadContext says for this user in shop: "ok" or the error code it throws.
    try {
      company::loadContext(*f.db.acquire(), userId, shop);
      return "ok";
    } catch (const BizError& e) {
      return e.code().get<std::string>();
    }
  }
};

TEST_F(AdminTest, MemberNamesAreRebuiltFromIdsAndOthersSeeOnlyWhatAPickerNeeds) {
  auto sales = newRole("销售员工", {"sales-orders-query"});
  auto east = newDept("华东销售部");
  ASSERT_FALSE(sales.empty());
  ASSERT_FALSE(east.empty());
  // The role_names and dept_names sent in the form are ignored; the stored names are looked up
  // from the ids.
  auto id = newMember("小王", {{"role_ids", {sales, "manager-admin"}},
                               {"dept_ids", {east}},
                               {"role_names", {"伪造"}},
                               {"dept_names", {"伪造"}}});
  auto m = memberNamed("小王");
  // The built-in manager-admin role shows under its own name.
  EXPECT_EQ(m["role_names"], json({"销售员工", "管理员"}));
  EXPECT_EQ(m["dept_names"], json({"华东销售部"}));
  // A member saved with no explicit rights is given all-price and all-wh.
  EXPECT_EQ(m["permissions"], json({"all-price", "all-wh"})) << "a new member's rights";
  // No login is linked yet, so user_id is empty.
  EXPECT_EQ(m["user_id"], "");

  // Renaming a role or department changes what member listings show.
  ok("organization/role/save", {{"id", sales}, {"data", {{"name", "金牌销售"}}}});
  ok("organization/department/save", {{"id", east}, {"data", {{"name", "华东大区部"}}}});
  m = memberNamed("小王");
  EXPECT_EQ(m["role_names"], json({"金牌销售", "管理员"}));
  EXPECT_EQ(m["dept_names"], json({"华东大区部"}));
  // Deleting a role also removes its id from the members that held it.
  ok("organization/role/delete", {{"ids", {sales}}});
  EXPECT_EQ(memberNamed("小王")["role_ids"], json({"manager-admin"}));

  EXPECT_TRUE(memberNamed("老板")["disabled"]) << "the creator cannot be deleted";
  EXPECT_FALSE(memberNamed("小王")["disabled"]);
  // A clerk finds the member but sees only the fields a picker needs.
  auto seen = memberNamed("小王", clerkToken);
  EXPECT_EQ(seen["_id"], id);
  for (const char* hidden : {"permissions", "role_ids", "user_id", "user_name"})
    EXPECT_FALSE(seen.contains(hidden)) << hidden;
}

TEST_F(AdminTest, BadMemberInputIsRefusedAndWritesNothing) {
  // A department that belongs to the other company.
  auto foreignDept = [&] {
    elsewhere.ok("organization/department/save", {{"id", ""}, {"data", {{"name", "外部门"}}}});
    return elsewhere.ok("organization/department/list", {})[0]["_id"].get<std::string>();
  }();
  auto foreignWarehouse = *stock::defaultWarehouseId(*f.db.acquire(), other);
  auto foreignMember = elsewhere.ok("organization/member/list", {})["data"][0]["_id"];
  // Each case is refused with its message. A name of one or five characters fails even though "王"
  // is three UTF-8 bytes, so length counts characters. Rights must be known codes, and "wh-" plus
  // another company's warehouse id is unknown here.
  struct Case {
    json form;
    std::string id;
    std::string message;
  } cases[] = {
      {memberForm("王"), "", "长度在 2 - 4个字符"},
      {memberForm("王小二麻子"), "", "长度在 2 - 4个字符"},
      {{{"name", "小王"}, {"telephone", "12345"}}, "", "手机号格式不正确"},
      {memberForm("小王", {{"dept_ids", {foreignDept}}}), "", "所选部门不存在"},
      {memberForm("小王", {{"role_ids", {"no-such-role"}}}), "", "所选角色不存在"},
      {memberForm("小王", {{"permissions", {"sales-orders-fly"}}}), "",
       "未知的权限代码: sales-orders-fly"},
      {memberForm("小王", {{"permissions", {"wh-" + foreignWarehouse}}}), "",
       "未知的权限代码: wh-" + foreignWarehouse},
      {memberForm("小王"), foreignMember, "成员不存在"},
  };
  // The refused saves must not add members to shop, and other must still have only its owner.
  auto before = count("member", shop);
  for (const auto& c : cases)
    EXPECT_EQ(refusal("organization/member/save", {{"id", c.id}, {"data", c.form}}), c.message)
        << c.form.dump();
  EXPECT_EQ(count("member", shop), before);
  EXPECT_EQ(count("member", other), 1);
  // The admin may delete neither the creator nor himself.
  EXPECT_EQ(refusal("organization/member/delete", {{"ids", {ownerMid}}}, adminToken),
            "创建者和当前登录的成员不能删除");
  EXPECT_EQ(refusal("organization/member/delete", {{"ids", {adminMid}}}, adminToken),
            "创建者和当前登录的成员不能删除");
  // Sending state 0 for the creator is refused as an attempt to disable him.
  EXPECT_EQ(refusal("organization/member/save",
                    {{"id", ownerMid}, {"data", memberForm("老板", {{"state", 0}})}}, adminToken),
            "不能禁用创建者或当前登录的成员");
}

// Only administrators reach these actions today; the rule holds for anyone who ever does.
TEST(MemberRights, NobodyGrantsARightHeDoesNotHold) {
  company::MemberContext user;
  user.role = "user";
  user.permissions = company::resolvePermissions({"sales-orders-query", "all-price"}, {"all-wh"});
  // A copy that differs only in role "admin" passes every case.
  auto boss = user;
  boss.role = "admin";
  struct Case {
    std::vector<std::string> granted, before;
    bool allowed;
  } cases[] = {
      {{"sales-orders-query"}, {}, true},
      {{"all-price", "bid-price"}, {}, true},       // held through the expanded "all-price"
      {{"wh-0123456789abcdef01234567"}, {}, true},  // covered by "all-wh"
      {{"stock-query"}, {}, false},
      {{"stock-query"}, {"stock-query"}, true},  // kept, not granted
      {{"query-orders-all"}, {}, false},
  };
  // A right in granted passes if the user holds it or if it already appears in before, which
  // covers rights that are kept rather than newly given.
  for (const auto& c : cases) {
    bool allowed = true;
    try {
      admin::requireGrantable(user, c.granted, c.before);
    } catch (const BizError&) {
      allowed = false;
    }
    EXPECT_EQ(allowed, c.allowed) << c.granted.front();
    EXPECT_NO_THROW(admin::requireGrantable(boss, c.granted, c.before));
  }
  // Adding manager-admin is refused to a non-admin unless the member already held it.
  EXPECT_THROW(admin::requireMayMakeAdmin(user, {"manager-admin"}, {}), BizError);
  EXPECT_NO_THROW(admin::requireMayMakeAdmin(user, {"manager-admin"}, {"manager-admin"}));
  EXPECT_NO_THROW(admin::requireMayMakeAdmin(boss, {"manager-admin"}, {}));
}

TEST_F(AdminTest, ARoleSaveChangesOnlyTheFieldsItSends) {
  ok("organization/role/save",
     {{"id", ""}, {"data", {{"name", "仓库管理"}, {"remark", "管库存"}, {"state", 1}}}});
  std::string id = ok("organization/role/list", {})["data"][0]["_id"];
  auto role = [&] { return ok("organization/role/detail", {{"id", id}}); };
  // Only permissions is sent; duplicates are dropped and the first order is kept.
  ok("organization/role/save",
     {{"id", id}, {"data", {{"permissions", {"stock-query", "stock-query", "stock-into"}}}}});
  EXPECT_EQ(role()["name"], "仓库管理");
  EXPECT_EQ(role()["remark"], "管库存");
  EXPECT_EQ(role()["permissions"], json({"stock-query", "stock-into"}));
  // Changing only name and state leaves the stored permissions alone.
  ok("organization/role/save", {{"id", id}, {"data", {{"name", "库管员工"}, {"state", 0}}}});
  EXPECT_EQ(role()["permissions"], json({"stock-query", "stock-into"}));
  EXPECT_EQ(role()["state"], 0);
  // A save refused for an unknown code leaves the stored permissions unchanged.
  EXPECT_EQ(refusal("organization/role/save",
                    {{"id", id}, {"data", {{"permissions", {"stock-query", "fly-away"}}}}}),
            "未知的权限代码: fly-away");
  // Role names need 3 to 10 characters, and "库管" has two.
  EXPECT_EQ(refusal("organization/role/save", {{"id", ""}, {"data", {{"name", "库管"}}}}),
            "长度在 3 - 10个字符");
  EXPECT_EQ(role()["permissions"], json({"stock-query", "stock-into"}));
  EXPECT_EQ(refusal("organization/role/detail", {{"id", id}}, clerkToken), "没有操作权限");
}

TEST_F(AdminTest, ARoleOrRightChangeTakesEffectOnTheNextCall) {
  auto role = newRole("库存查看", {"stock-query", "goods-query"});
  auto conn = f.db.acquire();
  // Direct SQL makes the clerk's rights come only from the role.
  conn->execute("UPDATE member SET role_ids = ?, permissions = '[]' WHERE _id = ?",
                {json({role}).dump(), clerkMid});
  // listGoods succeeds when the role carries stock-query and gets 403 with goods-query alone. This
  // shows role rights are read again on each call.
  auto listGoods = [&] { return call("stock/goods/listGoods", {}, clerkToken)["code"]; };
  EXPECT_EQ(listGoods(), 0);
  ok("organization/role/save", {{"id", role}, {"data", {{"permissions", {"goods-query"}}}}});
  EXPECT_EQ(listGoods(), 403);
  ok("organization/role/save", {{"id", role}, {"data", {{"permissions", {"stock-query"}}}}});
  EXPECT_EQ(listGoods(), 0);
  ok("organization/role/save", {{"id", role}, {"data", {{"state", 0}}}});
  EXPECT_EQ(listGoods(), 403) << "a disabled role grants nothing";
  auto form = memberForm("店员", {{"state", 0}});
  ok("organization/member/save", {{"id", clerkMid}, {"data", form}});
  // A disabled member fails at the membership check with its own code, not with 403.
  EXPECT_EQ(call("stock/goods/listGoods", {}, clerkToken)["code"], "uni-id-company-member-failed");
}

TEST_F(AdminTest, ADepartmentNeverBecomesItsOwnAncestor) {
  auto a = newDept("总经办公室");
  auto b = newDept("销售中心部", a);
  auto c = newDept("华东销售组", b);
  // With tree set, departments nest under "children": here a holds b, which holds c.
  auto tree = ok("organization/department/list", {{"tree", true}});
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["children"][0]["_id"], c);
  // Re-saves a department under its current name, changing only parent_id.
  auto save = [&](const std::string& id, const std::string& parent) {
    return call("organization/department/save",
                {{"id", id}, {"data", {{"name", "总经办公室"}, {"parent_id", parent}}}})["message"];
  };
  // Putting a under its grandchild c, or under itself, would make a loop, so both are refused.
  EXPECT_EQ(save(a, c), "不能选择自身或下级作为上级");
  EXPECT_EQ(save(a, a), "不能选择自身或下级作为上级");
  elsewhere.ok("organization/department/save", {{"id", ""}, {"data", {{"name", "外部门门"}}}});
  // A parent from another company is treated as missing.
  EXPECT_EQ(save(a, elsewhere.ok("organization/department/list", {})[0]["_id"]), "上级部门不存在");
  EXPECT_EQ(refusal("organization/department/delete", {{"ids", {a}}}),
            "「总经办公室」还有下级部门，不能删除");
  newMember("小李", {{"dept_ids", {c}}});
  EXPECT_EQ(refusal("organization/department/delete", {{"ids", {c}}}),
            "「华东销售组」还有成员，不能删除");
  // Neither refused delete removed anything.
  EXPECT_EQ(count("department", shop), 3);

  // A loop stored before these checks still lists every department, once.
  f.db.acquire()->execute("UPDATE department SET parent_id = ? WHERE company_id = ? AND _id = ?",
                          {c, shop, a});
  // After a direct SQL write makes a the child of c, the listing still has one root, contains a
  // and stops after three levels, so the loop is cut rather than followed.
  tree = ok("organization/department/list", {{"tree", true}});
  EXPECT_EQ(tree.dump().find(a) != std::string::npos, true);
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["children"][0]["children"].size(), 0u);
}

TEST_F(AdminTest, ALoginIsMadeByAnAdministratorOrBoundByItsOwnersScan) {
  auto id = newMember("小张");
  auto account = [&](json data) {
    return call("organization/member/updateAccount", {{"id", id}, {"data", data}});
  };
  // "owner" is an existing username, so making that login is refused.
  EXPECT_EQ(
      account({{"type", "account"}, {"username", "owner"}, {"password", "abc123"}})["message"],
      "校验失败, 请换一个账号");
  // "abc" breaks the password rules and gets invalid-param.
  EXPECT_EQ(account({{"type", "account"}, {"username", "zhang01"}, {"password", "abc"}})["code"],
            "invalid-param");
  EXPECT_EQ(account({{"type", "account"}, {"username", "zhang01"}, {"password", "abc123"}})["code"],
            0);
  auto m = memberNamed("小张");
  EXPECT_EQ(m["user_origin"], "custom");
  EXPECT_EQ(m["user_name"], "zhang01");
  std::string login = m["user_id"];
  EXPECT_EQ(contextOf(login), "ok");
  // The password is kept only as a hash that the shared hasher verifies.
  auto stored = accounts::findForLogin(*f.db.acquire(), "username", "zhang01");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(f.services.hasher.verify(stored->passwordHash, "abc123"));

  // Reset: new name and password, its sessions end.
  auto session = f.services.sessions.issue(*f.db.acquire(), login).token;
  // Setting a new username and password ends the sessions the login already had.
  EXPECT_EQ(account({{"type", "account"}, {"username", "zhang02"}, {"password", "xyz789"}})["code"],
            0);
  EXPECT_THROW(f.services.sessions.authenticate(*f.db.acquire(), session), BizError);
  EXPECT_EQ(account({{"type", "bind-by-telephone"}, {"telephone", "13800138000"}})["message"],
            "不支持按手机号绑定，请邀请成员扫码绑定");

  // Saves the login's platforms and state through the admin's token. user_id must still equal the
  // member's current login.
  auto platforms = [&](const std::string& mid, const std::string& user, json list, int state = 1) {
    return call(
        "organization/member/saveAccount",
        {{"id", mid}, {"data", {{"user_id", user}, {"user_state", state}, {"platforms", list}}}},
        adminToken);
  };
  // A platform list without "pc" makes loadContext refuse this login in the app.
  EXPECT_EQ(platforms(id, login, {"mp"})["code"], 0);
  EXPECT_EQ(contextOf(login), "uni-id-account-not-exists-in-current-app");
  EXPECT_EQ(platforms(id, login, json::array())["message"], "请至少选择一个允许登录端");
  EXPECT_EQ(platforms(id, "someone-else", {"pc"})["message"], "成员账号已变化，请刷新后重试");
  // Turning off the computer login of the creator is refused.
  EXPECT_EQ(platforms(ownerMid, owner, {"pc"}, 0)["message"],
            "不能停用创建者或当前登录成员的电脑端登录");
  // Unbinding ends the login's membership in shop.
  EXPECT_EQ(account({{"type", "unbind"}, {"user_id", login}, {"user_state", 0}})["code"], 0);
  EXPECT_EQ(contextOf(login), "uni-id-company-member-failed");
  EXPECT_EQ(call("organization/member/updateAccount",
                 {{"id", ownerMid}, {"data", {{"type", "unbind"}, {"user_id", owner}}}},
                 adminToken)["message"],
            "不能解除创建者或当前登录成员的账号");

  // The member's own login joins by scanning the code an administrator made for him.
  auto scanned = [&](const std::string& memberId, const std::string& userId) {
    // Makes an mbbind QR scene for the member, reports it as scanned with state 9 by userId, then
    // reads the scene's outcome.
    auto scene =
        ok("common/createSceneQrCode", {{"scene", "mbbind"}, {"data", {{"memberId", memberId}}}});
    std::string sceneId = scene["sceneId"];
    auto conn = f.db.acquire();
    EXPECT_TRUE(f.services.scenes.report(*conn, sceneId, 9, userId, json::object()));
    return ok("common/getScene", {{"scene", "mbbind"}, {"sceneId", sceneId}});
  };
  auto own = accounts::createUser(*f.db.acquire(), {"zhangsan", "", "", "张三"}, f.clock.now);
  auto qian = newMember("小钱");
  EXPECT_EQ(scanned(qian, own)["state"], 9);
  EXPECT_EQ(memberNamed("小钱")["user_origin"], "bind");
  EXPECT_EQ(contextOf(own), "ok");
  // A member bound to his own account cannot have its username and password changed by an
  // administrator.
  EXPECT_EQ(
      call("organization/member/updateAccount",
           {{"id", qian},
            {"data",
             {{"type", "account"}, {"username", "qian01"}, {"password", "abc123"}}}})["message"],
      "该成员绑定的是自己的账号，不能修改账号密码");
  // The same user scanning for a second member fails with state -1, because he is already a member
  // of this company.
  auto again = scanned(newMember("小赵"), own);
  EXPECT_EQ(again["state"], -1);
  EXPECT_EQ(again["message"], "该账号已是本企业成员");
}

TEST_F(AdminTest, AdministrationIsForAdministratorsAndTheResetForTheCreator) {
  const char* adminActions[] = {"organization/member/save",
                                "organization/member/detail",
                                "organization/member/delete",
                                "organization/member/saveAccount",
                                "organization/member/updateAccount",
                                "organization/role/save",
                                "organization/role/detail",
                                "organization/role/delete",
                                "organization/department/save",
                                "organization/department/delete",
                                "company/saveCompany",
                                "system/dict/deleteDictItem",
                                "system/reset/clearData"};
  // The clerk gets 403 from every administration action, whatever body is sent.
  for (const char* action : adminActions)
    EXPECT_EQ(call(action, {{"id", ownerMid}, {"ids", {ownerMid}}, {"data", {{"name", "x"}}}},
                   clerkToken)["code"],
              403)
        << action;
  // Read-only listings and the company profile stay open to the clerk.
  for (const char* action : {"organization/member/list", "organization/role/list",
                             "organization/department/list", "company/getCompany"})
    EXPECT_EQ(call(action, {}, clerkToken)["code"], 0) << action;
  // Even an administrator gets 403 from the data reset, which is left to the creator, while
  // ordinary admin saves work for him.
  EXPECT_EQ(call("system/reset/clearData", {{"clears", {"sales"}}}, adminToken)["code"], 403);
  EXPECT_EQ(call("organization/role/save", {{"id", ""}, {"data", {{"name", "经理角色"}}}},
                 adminToken)["code"],
            0);
}

TEST_F(AdminTest, TheCompanyProfileIsCheckedAndAnEmptyLogoClearsIt) {
  json profile = {{"name", "好运商行"},  {"trade", 13},
                  {"contact", "王五"},   {"telephone", "021-5555"},
                  {"address", "上海"},   {"logoUrl", "http://127.0.0.1:5180/file/x.png"},
                  {"admin_name", "王五"}};
  ok("company/saveCompany", profile);
  auto stored = ok("company/getCompany", {}, clerkToken);
  // Every saved field reads back unchanged, here through the clerk's token.
  for (const auto& [key, value] : profile.items()) EXPECT_EQ(stored[key], value) << key;
  EXPECT_GT(stored["create_time"], 0);
  struct Case {
    const char* key;
    json value;
    const char* message;
  } cases[] = {{"name", "好", "长度在 2 到 32 个字符"},
               {"trade", 42, "请选择所属行业"},
               {"logoUrl", "javascript:alert(1)", "商户LOGO地址无效"},
               {"admin_name", "", "请填写管理员姓名"}};
  // Each case spoils one field of an otherwise valid profile.
  for (const auto& c : cases) {
    auto bad = profile;
    bad[c.key] = c.value;
    EXPECT_EQ(refusal("company/saveCompany", bad), c.message) << c.key;
  }
  // An empty logoUrl is accepted and clears the stored logo.
  profile["logoUrl"] = "";
  ok("company/saveCompany", profile);
  EXPECT_EQ(ok("company/getCompany", {})["logoUrl"], "");
  // The other company's profile keeps its own name.
  EXPECT_EQ(elsewhere.ok("company/getCompany", {})["name"], "Other");
}

TEST_F(AdminTest, ADictionaryItemIsDeletedButNotOneOfTheBuiltInStatus) {
  ok("system/dict/saveDict", {{"id", ""}, {"data", {{"name", "颜色"}, {"code", "color"}}}});
  ok("system/dict/saveDictItem",
     {{"id", ""}, {"data", {{"name", "红色"}, {"code", "color"}, {"value", "red"}}}});
  auto items = ok("system/dict/listDictItem", {{"code", "color"}})["data"];
  ASSERT_EQ(items.size(), 1u);
  // The other company cannot see shop's item, so its delete reports the record as missing.
  EXPECT_EQ(elsewhere.call("system/dict/deleteDictItem", {{"id", items[0]["_id"]}})["message"],
            "记录不存在");
  ok("system/dict/deleteDictItem", {{"id", items[0]["_id"]}});
  EXPECT_EQ(ok("system/dict/listDictItem", {{"code", "color"}})["total"], 0);
  // The seeded "status" dictionary is built in, and its items cannot be deleted.
  auto status = ok("system/dict/listDictItem", {{"code", "status"}})["data"];
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(refusal("system/dict/deleteDictItem", {{"id", status[0]["_id"]}}),
            "系统内置字典的数据不能删除");
}

// Two companies with the same history: goods, parties, a sale stocked out and settled, a
// purchase, roles and members. One of them is reset.
class ResetTest : public AdminTest {
 protected:
  // One goods with a single unit and a single SKU.
  std::string goodsOf(const std::string& company) {
    goods::GoodsInput in;
    in.name = "可乐";
    in.unit = "瓶";
    in.units = {{"瓶", 1000}};
    in.skus.push_back({"", {}, "瓶", 1000, {}, "", "", 0});
    return goods::writeGoods(*f.db.acquire(), company, "", in, f.clock.now).id;
  }
  std::string party(const std::string& company, const std::string& table) {
    // The id joins the table name and the first eight characters of the company id, so each
    // company gets distinct parties. Stores get code KH1 and suppliers GY1.
    auto id = "p" + table + company.substr(0, 8);
    f.db.acquire()->execute(
        "INSERT INTO " + table +
            " (_id, company_id, code, name, create_time, update_time) VALUES "
            "(?, ?, ?, ?, ?, ?)",
        {id, company, table == "store" ? "KH1" : "GY1", "对方", f.clock.now, f.clock.now});
    return id;
  }
  struct History {
    std::string sale, warehouse, goods;
  };
  // Stocks in 10 bottles, approves a sale of 4 and a purchase of 4, and stocks out the sale's 4
  // against its line. A receipt of 2000 (4 × 500) settles the sale. The history then adds a role,
  // a member, a theme, a printer and a print template.
  History history(const fixture::AreaCalls& in, const std::string& company) {
    History h{"", *stock::defaultWarehouseId(*f.db.acquire(), company), goodsOf(company)};
    auto customer = party(company, "store");
    auto supplier = party(company, "supplier");
    auto line = [&](int cnt) {
      return json::array({{{"goods_id", h.goods},
                           {"goods_name", "可乐"},
                           {"goods_unit", "瓶"},
                           {"goods_cnt", cnt},
                           {"goods_price", 500}}});
    };
    auto order = [&](const std::string& folder, const char* partyKey, const std::string& partyId) {
      auto id =
          in.ok(folder + "/saveOrders",
                {{"ordersId", ""},
                 {"data",
                  {{partyKey, partyId}, {"orders_date", f.clock.now}, {"orders_goods", line(4)}}}});
      in.ok(folder + "/approvedOrders", {{"ordersId", id}});
      return id.get<std::string>();
    };
    in.ok("stock/orders/intoOrders", {{"data",
                                       {{"stk_type", 9},
                                        {"warehouse_id", h.warehouse},
                                        {"orders_date", f.clock.now},
                                        {"orders_goods", line(10)}}}});
    h.sale = order("sales/orders", "store_id", customer);
    order("purchase/orders", "supplier_id", supplier);
    auto saleLine = in.ok("sales/orders/getOrders", {{"ordersId", h.sale}})["orders_goods"][0];
    auto out = line(4);
    // src_line_id ties the stock-out line to the sale's line.
    out[0]["src_line_id"] = saleLine["line_id"];
    in.ok("stock/orders/outOrders", {{"data",
                                      {{"stk_type", -1},
                                       {"warehouse_id", h.warehouse},
                                       {"orders_date", f.clock.now},
                                       {"rel_orders_id", h.sale},
                                       {"rel_orders_type", "sales"},
                                       {"orders_goods", out}}}});
    auto receipt =
        in.ok("finance/receipt/createOrders",
              {{"ordersId", ""},
               {"data",
                {{"biz_type", 1},
                 {"biz_id", customer},
                 {"settle_type", 10},
                 {"orders_date", f.clock.now},
                 {"account_id", "10"},
                 {"actual_money", 2000},
                 {"discount_money", 0},
                 {"orders_list",
                  {{{"orders_id", h.sale}, {"orders_type", "sales"}, {"settle_money", 2000}}}}}}});
    in.ok("finance/receipt/approvedOrders", {{"ordersId", receipt}});
    in.ok("organization/role/save", {{"id", ""}, {"data", {{"name", "销售角色"}}}});
    in.ok("organization/member/save", {{"id", ""}, {"data", memberForm("小刘")}});
    in.ok("system/setting/saveThemeData", {{"name", "salesOrdersForm"}, {"data", {{"x", 1}}}});
    in.ok("system/printer/savePrinter", {{"id", ""},
                                         {"version", "v2"},
                                         {"data",
                                          {{"name", "前台打印"},
                                           {"type", "cloud-trans"},
                                           {"serverUrl", "wss://relay"},
                                           {"deviceId", "A1"},
                                           {"state", 1}}}});
    in.ok("system/printer/saveTemplate",
          {{"id", ""},
           {"data",
            {{"name", "销售模板"},
             {"orders_type", {"sales"}},
             {"data", {{"panels", {{{"width", 210}, {"height", 297}}}}}}}}});
    return h;
  }
  std::map<std::string, int64_t> counts(const std::string& company) {
    std::map<std::string, int64_t> out;
    for (const char* t :
         {"orders", "orders_goods", "stock_orders", "stock", "stock_flow", "goods", "goods_sku",
          "store", "supplier", "settle_orders", "settle_line", "account_flow", "role", "member",
          "setting", "code_counter", "printer", "print_template"})
      out[t] = count(t, company);
    return out;
  }
  void invariants(const std::string& company, const fixture::AreaCalls& in) {
    auto conn = f.db.acquire();
    // An empty list means the stock checks found no broken invariant.
    EXPECT_EQ(stock::checkInvariants(*conn, company), std::vector<std::string>{});
    fixture::checkAccounts(*conn, company, in);
    fixture::checkOrders(*conn, company);
    // Rebuilding the sales facts must reproduce the stored ones, so they agree with the data that
    // is left.
    auto facts = reports::dumpSalesFacts(*conn, company);
    store::inTransaction(*conn, store::Connection::TxMode::Write,
                         [&] { reports::rebuildSalesFacts(*conn, company); });
    EXPECT_EQ(reports::dumpSalesFacts(*conn, company), facts) << "the sales figures follow";
  }
};

TEST_F(ResetTest, AResetTouchesOneCompanyAndKeepsItsNumberCounters) {
  history(area, shop);
  history(elsewhere, other);
  auto theirs = counts(other);
  auto counters = count("code_counter", shop);
  ASSERT_GT(counters, 0);
  json all = {"sales", "purchase", "stock",  "finance", "goods",
              "store", "supplier", "member", "config"};
  // An empty selection is refused, and so is any unknown item.
  EXPECT_EQ(refusal("system/reset/clearData", {{"clears", json::array()}}), "请勾选要清除的数据项");
  EXPECT_EQ(refusal("system/reset/clearData", {{"clears", {"sales", "everything"}}}),
            "未知的清除项: everything");
  ok("system/reset/clearData", {{"clears", all}});

  EXPECT_EQ(counts(other), theirs) << "the other company keeps everything";
  auto mine = counts(shop);
  // Every counted table is emptied except member, code_counter and setting.
  for (const auto& [table, n] : mine) {
    if (table != "member" && table != "code_counter" && table != "setting") {
      EXPECT_EQ(n, 0) << table;
    }
  }
  EXPECT_EQ(mine["code_counter"], counters);
  // Only the creator stays a member; the clerk and the admin lose their membership.
  EXPECT_EQ(contextOf(owner), "ok");
  EXPECT_EQ(contextOf(clerk), "uni-id-company-member-failed");
  EXPECT_EQ(contextOf(admin), "uni-id-company-member-failed");
  EXPECT_EQ(count("member", shop), 1);
  invariants(shop, area);
  invariants(other, elsewhere);

  // Numbers go on where they were: none is issued twice.
  auto h = history(area, shop);
  // The new sale's number after its first ten characters is "002". The counter kept from before
  // the reset issues the next number instead of reusing "001".
  EXPECT_EQ(
      ok("sales/orders/getOrders", {{"ordersId", h.sale}})["orders_no"].get<std::string>().substr(
          10),
      "002");
}

TEST_F(ResetTest, ClearingTheConfigurationTakesThemesPrintersAndTemplatesOnly) {
  history(area, shop);
  ok("system/setting/saveSettingData", {{"name", "global"}, {"data", {{"costCaclType", 2}}}});
  auto before = counts(shop);
  // Counts only the rows of kind 'setting', such as the global settings saved above.
  auto settings = [&] {
    return f.db.acquire()
        ->queryOne("SELECT COUNT(*) AS n FROM setting WHERE company_id = ? AND kind = 'setting'",
                   {shop})
        ->integer("n");
  };
  auto groups = settings();
  ASSERT_GT(groups, 0);
  ok("system/reset/clearData", {{"clears", {"config"}}});
  auto after = counts(shop);
  for (const char* table : {"printer", "print_template"}) {
    EXPECT_EQ(before[table], 1) << table;
    EXPECT_EQ(after[table], 0) << table;
  }
  // The setting table ends with exactly the 'setting' rows, so clearing config removed the other
  // kinds, such as the saved theme.
  EXPECT_EQ(after["setting"], groups) << "only the system settings are left";
  for (const auto& [table, n] : before) {
    if (table == "printer" || table == "print_template" || table == "setting") continue;
    EXPECT_EQ(after[table], n) << table;
  }
  EXPECT_TRUE(ok("system/printer/listPrinter", {}).empty());
  EXPECT_TRUE(ok("system/printer/listTemplate", {}).empty());
  // The global settings survive with their values.
  EXPECT_EQ(ok("system/setting/getSettings", {{"names", {"global"}}})[0]["data"]["costCaclType"],
            2);
}

TEST_F(ResetTest, ClearingStockOrFinanceAloneLeavesTheOrdersConsistent) {
  auto h = history(area, shop);
  auto sale = [&] { return ok("sales/orders/getOrders", {{"ordersId", h.sale}}); };
  ASSERT_EQ(sale()["state"], 2);
  ASSERT_EQ(sale()["settle_state"], 9);
  // The sale starts stocked out (state 2) and settled (settle_state 9).
  ok("system/reset/clearData", {{"clears", {"stock"}}});
  EXPECT_EQ(sale()["state"], 1) << "approved again, its stock document gone";
  invariants(shop, area);
  ok("system/reset/clearData", {{"clears", {"finance"}}});
  // Clearing finance resets the sale's settlement to none and its settled money to 0.
  EXPECT_EQ(sale()["settle_state"], 0);
  EXPECT_EQ(sale()["settle_money"], 0);
  invariants(shop, area);
  // Goods and both orders, the sale and the purchase, remain.
  EXPECT_EQ(count("goods", shop), 1);
  EXPECT_EQ(count("orders", shop), 2);
}

}  // namespace
