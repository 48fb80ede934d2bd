// Customers, suppliers, customer groups and tags through the dispatcher: the writable-field
// whitelist, who sees and changes which customer, server-side checks, codes, tags and groups,
// and the customer import.
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "fixture.h"
#include "parties/customers.h"
#include "parties/parties_actions.h"
#include "shop_suite.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Adds two members. The clerk has editing rights only; the seller has the same rights plus
// query-store-all. Calls made with an empty token act as the shop's administrator.
class PartiesTest : public fixture::ShopSuite {
 protected:
  std::string clerkMid, sellerMid, clerkToken, sellerToken;

  void SetUp() override {
    // Party actions are registered with the ledgers they read balances from.
    parties::registerPartiesActions(table, partyLedgers());
    openShop();
    const std::vector<std::string> editing = {"store-edit", "store-delete", "store-import",
                                              "store-export", "supplier-create"};
    auto sellerRights = editing;
    sellerRights.push_back("query-store-all");
    clerkToken = member("clerk", "Clerk", editing, &clerkMid);
    sellerToken = member("seller", "Seller", sellerRights, &sellerMid);
  }
  std::string newStore(const json& fields, const std::string& token = "") {
    json data = {{"name", "客户"}};
    // The caller's fields are merged over the default name, so a given name replaces it. A
    // non-object argument is ignored, so newStore({}) saves just the default.
    if (fields.is_object()) data.update(fields);
    return ok("store/index/saveStore", {{"storeId", ""}, {"data", data}}, token)["_id"];
  }
  json getStore(const std::string& id, const std::string& token = "") {
    return ok("store/index/getStore", {{"storeId", id}}, token);
  }
  int64_t count(const std::string& sql) {
    // The caller passes the FROM tail, so it can add a condition such as "store WHERE deleted =
    // 1".
    return f.db.acquire()->queryOne("SELECT COUNT(*) AS n FROM " + sql)->integer("n");
  }
  std::vector<std::string> listedNames(const json& query, const std::string& token = "") {
    std::vector<std::string> names;
    auto listed = ok("store/index/listStore", query, token);
    for (const auto& r : listed["data"]) names.push_back(r["name"]);
    // Names are sorted by their UTF-8 bytes so that list order does not matter. That is why
    // expectations such as {"丙", "乙", "甲"} do not follow the order the customers were seeded in.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PartiesTest, SaveTakesOnlyWritableFields) {
  // The forged id, balances, creation time and creator name must all be ignored. create_mid is
  // also ignored, because the clerk is not an administrator.
  json forged = {
      {"name", "张三超市"},      {"_id", "0123456789abcdef01234567"},
      {"balance", 99999},        {"initial_arrears", 5000},
      {"create_time", 1},        {"create_mid", ownerMid},
      {"create_uname", "Owner"}, {"account", {{"arrears_balance", 99999}, {"stored_balance", 500}}},
      {"max_debt_amount", 150},  {"sale_grade", 1}};
  auto id = newStore(forged, clerkToken);
  EXPECT_NE(id, "0123456789abcdef01234567");
  // The first pass reads the record just created. The second reads it after the whole record has
  // been saved back with a forged arrears_balance of 123.
  for (int edit = 0; edit < 2; ++edit) {
    auto store = getStore(id, clerkToken);
    EXPECT_EQ(store["account"]["arrears_balance"], 0);
    EXPECT_EQ(store["account"]["initial_arrears"], 0);
    EXPECT_EQ(store["account"]["stored_balance"], 0);
    EXPECT_FALSE(store.contains("balance"));
    EXPECT_EQ(store["create_mid"], clerkMid) << "only admins choose the linked member";
    EXPECT_EQ(store["create_uname"], "Clerk");
    EXPECT_EQ(store["max_debt_amount"], 150) << "credit limit is fen on the wire";
    EXPECT_EQ(store["sale_grade"], 1);
    // The discount rate was never sent, so 10 is the default the save fills in.
    EXPECT_EQ(store["sale_discount_rate"], 10);
    EXPECT_NE(store["create_time"], 1);
    // Saving the record as read, forged balances included, changes no balance either.
    store["account"]["arrears_balance"] = 123;
    ok("store/index/saveStore", {{"storeId", id}, {"data", store}}, clerkToken);
  }
  // Still one row, so saving with an id updated the record instead of adding one.
  EXPECT_EQ(count("store"), 1);
  // The 150 sent on the wire is stored as 1500, ten times the wire value.
  EXPECT_EQ(
      f.db.acquire()->queryOne("SELECT max_debt_amount FROM store")->integer("max_debt_amount"),
      1500);

  // An administrator may link another member.
  auto linked = newStore({{"create_mid", sellerMid}});
  EXPECT_EQ(getStore(linked)["create_mid"], sellerMid);
  // Even an administrator cannot link a member id that does not exist.
  EXPECT_NE(call("store/index/saveStore",
                 {{"storeId", ""}, {"data", {{"name", "x"}, {"create_mid", "nobody"}}}})["code"],
            0);
}

TEST_F(PartiesTest, MembersSeeAndChangeTheirOwnCustomersUnlessGrantedMore) {
  auto own = newStore({{"name", "店员的客户"}}, clerkToken);
  auto others = newStore({{"name", "老板的客户"}});
  EXPECT_EQ(listedNames({}, clerkToken), std::vector<std::string>{"店员的客户"});
  EXPECT_EQ(listedNames({}, sellerToken), (std::vector<std::string>{"店员的客户", "老板的客户"}));
  // Asking for a foreign customer by id does not get past the ownership filter.
  EXPECT_EQ(listedNames({{"ids", json::array({others})}}, clerkToken), std::vector<std::string>{});
  EXPECT_NE(call("store/index/getStore", {{"storeId", others}}, clerkToken)["code"], 0);

  struct Case {
    std::string who, action;
    json data;
  };
  // query-store-all lets the seller read the owner's customer, but not rename it, delete it or tag
  // it. A tag batch that includes one foreign customer is refused.
  const std::vector<Case> refused = {
      {clerkToken, "store/index/saveStore", {{"storeId", others}, {"data", {{"name", "改名"}}}}},
      {sellerToken, "store/index/saveStore", {{"storeId", others}, {"data", {{"name", "改名"}}}}},
      {sellerToken, "store/index/deleteStore", {{"storeId", others}}},
      {sellerToken,
       "store/index/setStoreTags",
       {{"storeIds", {own, others}}, {"tagIds", json::array()}}},
  };
  for (const auto& c : refused) EXPECT_NE(call(c.action, c.data, c.who)["code"], 0) << c.action;
  // The unchanged name shows that none of the refused calls wrote anything.
  EXPECT_EQ(getStore(others)["name"], "老板的客户");
  ok("store/index/saveStore", {{"storeId", own}, {"data", {{"name", "改名"}}}}, clerkToken);
  ok("store/index/saveStore", {{"storeId", others}, {"data", {{"name", "老板改名"}}}});
}

TEST_F(PartiesTest, BadSavesAreRefusedAndWriteNothing) {
  // Seeding the code KH1 first makes the duplicate-code case below collide.
  newStore({{"code", "KH1"}});
  const std::vector<json> bad = {
      {{"name", ""}},
      {{"name", std::string(51, 'a')}},
      {{"name", "a"}, {"telephone", "12345"}},
      {{"name", "a"}, {"telephone", "1380013800"}},
      {{"name", "a"}, {"sale_grade", 4}},
      {{"name", "a"}, {"sale_grade", -1}},
      {{"name", "a"}, {"sale_discount_rate", 10.5}},
      {{"name", "a"}, {"sale_discount_rate", -1}},
      {{"name", "a"}, {"max_debt_amount", -1}},
      {{"name", "a"}, {"max_debt_amount", "abc"}},
      {{"name", "a"}, {"code", "KH1"}},
      {{"name", "a"}, {"remark", std::string(201, 'r')}},
      {{"name", "a"}, {"imgs", json::array({"http://elsewhere.example/a.png"})}},
      {{"name", "a"}, {"cate_ids", json::array({"no-such-group"})}},
      {{"name", 5}},
  };
  for (const auto& data : bad)
    EXPECT_NE(call("store/index/saveStore", {{"storeId", ""}, {"data", data}})["code"], 0)
        << data.dump();
  // One row remains, the seeded one, so no refused save left a partial record.
  EXPECT_EQ(count("store"), 1);
  // A mobile number, a landline with an area code, and a fractional discount such as 8.5 are
  // accepted.
  for (const auto& good : {json{{"telephone", "13800138000"}}, json{{"telephone", "0551-6512345"}},
                           json{{"sale_grade", 9}, {"sale_discount_rate", 8.5}}})
    newStore(good);
}

TEST_F(PartiesTest, CodesAreIssuedAndUniqueAmongLiveRows) {
  auto a = newStore({});
  auto b = newStore({});
  // Customer codes are KH followed by six digits, issued in order per company; supplier codes
  // start with GY.
  EXPECT_EQ(getStore(a)["code"], "KH000001");
  EXPECT_EQ(getStore(b)["code"], "KH000002");
  auto supplier =
      ok("supplierv2/index/saveSupplier",
         {{"supplierId", ""}, {"data", {{"name", "供应商甲"}}}, {"version", "v2"}})["_id"];
  EXPECT_EQ(ok("supplierv2/index/getSupplier", {{"id", supplier}})["code"], "GY000001");
  // A deleted customer frees its code; it stays out of lists and reads.
  ok("store/index/deleteStore", {{"storeId", a}});
  EXPECT_NE(call("store/index/getStore", {{"storeId", a}})["code"], 0);
  // The save returns a 24-character id, which shows the freed code was taken again. The deleted
  // row itself stays in the table with deleted = 1.
  EXPECT_EQ(newStore({{"code", "KH000001"}}).size(), 24u);
  EXPECT_EQ(count("store WHERE deleted = 1"), 1);
}

TEST_F(PartiesTest, BalancesFollowTheLedgerAndBlockDeletes) {
  auto id = newStore({});
  // A stored 12340 reads back as 1234 on the wire. The arrears balance is the opening arrears plus
  // the current arrears: 1234 + 0 = 1234.
  f.db.acquire()->execute("UPDATE store SET initial_arrears = 12340 WHERE _id = ?", {id});
  auto listed = ok("store/index/listStore", {{"hasAccount", true}})["data"][0]["account"];
  EXPECT_EQ(listed["initial_arrears"], 1234);
  EXPECT_EQ(listed["current_arrears"], 0);
  EXPECT_EQ(listed["arrears_balance"], 1234);
  // The account block appears only when hasAccount asks for it.
  EXPECT_FALSE(ok("store/index/listStore", json::object())["data"][0].contains("account"));
  // Deletion is refused for this customer, which owes 1234.
  EXPECT_NE(call("store/index/deleteStore", {{"storeId", id}})["code"], 0);
  EXPECT_EQ(count("store WHERE deleted = 0"), 1);
}

// A keyword list pages its hits in the order of the whole list, with the number of all hits.
TEST_F(PartiesTest, KeywordListsPageTheirHitsInListOrder) {
  // Five customers match the keyword and one does not, so paging has to skip the one that does
  // not.
  for (int i = 0; i < 5; ++i) newStore({{"name", "甲乙超市 " + std::to_string(i)}});
  newStore({{"name", "别家"}});
  std::vector<std::string> whole;
  auto all = ok("store/index/listStore", {{"pageSize", 50}});
  for (const auto& r : all["data"])
    if (r["name"] != "别家") whole.push_back(r["_id"]);
  std::vector<std::string> paged;
  for (int pageNo = 1; pageNo <= 4; ++pageNo) {
    auto listed =
        ok("store/index/listStore", {{"keyword", "甲乙超市"}, {"pageNo", pageNo}, {"pageSize", 2}});
    EXPECT_EQ(listed["total"], 5);
    // With a page size of 2 over 5 hits, pages 1 and 2 hold two rows, page 3 holds one and page 4
    // is empty, while total stays 5 on every page.
    EXPECT_EQ(listed["data"].size(), pageNo < 3 ? 2u : pageNo == 3 ? 1u : 0u);
    for (const auto& r : listed["data"]) paged.push_back(r["_id"]);
  }
  // Joined together, the pages equal the full list with 别家 left out, in the same order.
  EXPECT_EQ(paged, whole);
}

// The search index spans every company and deleted rows: its hits keep the list's other
// conditions, whether the index serves the keyword (three characters or more) or not.
TEST_F(PartiesTest, KeywordHitsKeepTheListsOtherConditions) {
  // The seeds are an active customer, a disabled one (state 0), one owned by the clerk, a deleted
  // one, and a customer of another company with the same name prefix.
  newStore({{"name", "甲乙超市"}});
  newStore({{"name", "甲乙停用"}, {"state", 0}});
  newStore({{"name", "甲乙店员"}}, clerkToken);
  ok("store/index/deleteStore", {{"storeId", newStore({{"name", "甲乙删除"}})}});
  {
    auto conn = f.db.acquire();
    // The other company and its customer are written straight through the stores, so no action's
    // company check is involved.
    auto someone = accounts::createUser(*conn, {"someone", "", "", "Someone"}, f.clock.now);
    auto other = company::createCompany(*conn, "Other", someone, f.clock.now);
    parties::CustomerInput stranger;
    stranger.form.name = "甲乙别家";
    parties::writeCustomer(*conn, other, "", stranger, f.clock.now);
  }
  struct Case {
    json query;
    std::string token;
    std::vector<std::string> names;
  };
  // "甲乙" has two characters and so takes the path without the index, while "甲乙超市" takes the
  // indexed path. Disabled customers appear unless a state filter is given. The deleted customer
  // and the other company's customer never appear.
  const std::vector<Case> cases = {
      {{{"keyword", "甲乙"}}, "", {"甲乙停用", "甲乙店员", "甲乙超市"}},
      {{{"keyword", "甲乙超市"}}, "", {"甲乙超市"}},
      {{{"keyword", "甲乙停"}, {"state", 1}}, "", {}},
      {{{"keyword", "甲乙停"}, {"state", 0}}, "", {"甲乙停用"}},
      {{{"keyword", "甲乙"}}, clerkToken, {"甲乙店员"}},
      {{{"keyword", "甲乙店员"}}, clerkToken, {"甲乙店员"}},
      {{{"keyword", "甲乙删除"}}, "", {}},
      {{{"keyword", "甲乙别家"}}, "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listedNames(c.query, c.token), c.names) << c.query.dump();
    // total must equal the number of names, so the count applies the same filters as the rows.
    EXPECT_EQ(ok("store/index/listStore", c.query, c.token)["total"], c.names.size())
        << c.query.dump();
  }
}

TEST_F(PartiesTest, TagsCountTheirCustomersAndFilterTheList) {
  auto tag = ok("system/tag/saveTag",
                {{"tagId", ""}, {"data", {{"name", "VIP"}, {"type", "store"}}}})["_id"];
  auto idle = ok("system/tag/saveTag",
                 {{"tagId", ""}, {"data", {{"name", "普通"}, {"type", "store"}}}})["_id"];
  std::vector<std::string> ids;
  for (auto name : {"甲", "乙", "丙", "丁"}) ids.push_back(newStore({{"name", name}}));
  ok("store/index/setStoreTags",
     {{"storeIds", {ids[0], ids[1], ids[2]}}, {"tagIds", json::array({tag})}});
  // Reads rel_count for each store tag through the tag list with showCount.
  auto counts = [&] {
    std::map<std::string, int64_t> out;
    for (const auto& t : ok("system/tag/listTag", {{"type", "store"}, {"showCount", true}}))
      out[t["name"]] = t["rel_count"];
    return out;
  };
  // Three of the four customers carry VIP; 普通 has none yet.
  EXPECT_EQ(counts(), (std::map<std::string, int64_t>{{"VIP", 3}, {"普通", 0}}));
  EXPECT_EQ(listedNames({{"tagId", tag}}), (std::vector<std::string>{"丙", "乙", "甲"}));
  EXPECT_EQ(getStore(ids[0])["tags"], json::array({"VIP"}));
  // Replacing, deleting a customer and deleting a tag all show in the counts.
  ok("store/index/setStoreTags",
     {{"storeIds", json::array({ids[0]})}, {"tagIds", json::array({idle})}});
  ok("store/index/deleteStore", {{"storeId", ids[1]}});
  // VIP drops from 3 to 1 because ids[0] moved to 普通 and ids[1] was deleted, leaving only ids[2].
  // 普通 rises to 1.
  EXPECT_EQ(counts(), (std::map<std::string, int64_t>{{"VIP", 1}, {"普通", 1}}));
  ok("system/tag/deleteTag", {{"tagId", idle}});
  // Deleting a tag removes it from every customer's tag_ids.
  EXPECT_EQ(getStore(ids[0])["tag_ids"], json::array());
  EXPECT_NE(call("store/index/setStoreTags",
                 {{"storeIds", json::array({ids[0]})}, {"tagIds", json::array({"nope"})}})["code"],
            0);
}

TEST_F(PartiesTest, GroupsFormATreeAndCustomersCarryTheirPath) {
  // Saving with an empty id creates a group; passing an id updates that group, as the rename below
  // does.
  auto save = [&](const std::string& name, const std::string& pid, const std::string& id = "") {
    return ok("system/category/saveCategory",
              {{"id", id}, {"data", {{"name", name}, {"pid", pid}, {"type", "store"}}}})["_id"]
        .get<std::string>();
  };
  auto top = save("安徽", "");
  auto city = save("合肥", top);
  // Moving 安徽 under its own child 合肥 would form a cycle and is refused.
  EXPECT_NE(
      call("system/category/saveCategory",
           {{"id", top}, {"data", {{"name", "安徽"}, {"pid", city}, {"type", "store"}}}})["code"],
      0)
      << "a group cannot move under its own child";
  auto tree = ok("system/category/listCategory", {{"type", "store"}, {"tree", true}});
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["name"], "合肥");

  auto a = newStore({{"name", "甲"}, {"cate_ids", {top, city}}});
  auto b = newStore({{"name", "乙"}});
  ok("store/index/setStoreCates",
     {{"storeIds", json::array({b})}, {"cateIds", json::array({top})}});
  EXPECT_EQ(getStore(a)["cate_names"], json({"安徽", "合肥"}));
  // Customer a was saved with both groups and b was given 安徽 by setStoreCates, so filtering by 安徽
  // lists both.
  EXPECT_EQ(listedNames({{"cateId", top}}), (std::vector<std::string>{"乙", "甲"}));
  EXPECT_EQ(listedNames({{"cateId", city}}), std::vector<std::string>{"甲"});
  save("安徽省", "", top);
  // After 安徽 is renamed, customer a shows the new name, so cate_names follow the current group
  // names.
  EXPECT_EQ(getStore(a)["cate_names"], json({"安徽省", "合肥"}));
  // Both deletes are refused while customers still carry these groups. Once a's groups are
  // cleared, 合肥 can be deleted.
  EXPECT_NE(call("system/category/deleteCategory", {{"id", top}})["code"], 0);
  EXPECT_NE(call("system/category/deleteCategory", {{"id", city}})["code"], 0);
  ok("store/index/setStoreCates", {{"storeIds", json::array({a})}, {"cateIds", json::array()}});
  ok("system/category/deleteCategory", {{"id", city}});
}

TEST_F(PartiesTest, ImportNamesBadRowsTakesTheRestAndUpdatesByCode) {
  json rows = json::array();
  // Five rows have codes and the same backslash-separated group path. Row index 2 has the grade
  // "VIP", which is not valid.
  for (int i = 0; i < 5; ++i)
    rows.push_back({{"name", "客户" + std::to_string(i)},
                    {"code", "C" + std::to_string(i)},
                    {"cate_names", "安徽\\合肥\\蜀山区"},
                    {"max_debt_amount", 150},
                    {"sale_grade", i == 2 ? "VIP" : "1"}});
  rows.push_back({{"name", ""}});
  // This row has no code. It links the member named Seller, and "停用" must import as state 0.
  rows.push_back({{"name", "无分类"}, {"sale_name", "Seller"}, {"state", "停用"}});
  auto answer = ok("store/index/importStore", {{"data", rows}});
  EXPECT_EQ(answer["count"], 5);
  // The row numbers are three more than the array index: the bad grade at index 2 is row 5, and
  // the empty name at index 5 is row 8. Five rows are imported and the two bad ones are skipped.
  EXPECT_EQ(answer["errors"], json({{{"row", 5}, {"message", "售价等级不符合规则"}},
                                    {{"row", 8}, {"message", "请输入客户名称"}}}));
  // The shared path creates its three groups once, not once per row. The row without groups falls
  // into 默认分类.
  EXPECT_EQ(count("category WHERE type = 'store'"), 4) << "安徽, 合肥, 蜀山区 once, and 默认分类";
  auto imported = ok("store/index/listStore", {{"keyword", "客户0"}})["data"][0];
  EXPECT_EQ(imported["cate_names"], json({"安徽", "合肥", "蜀山区"}));
  EXPECT_EQ(imported["max_debt_amount"], 150);
  EXPECT_EQ(imported["sale_grade"], 1);
  auto plain = ok("store/index/listStore", {{"keyword", "无分类"}})["data"][0];
  EXPECT_EQ(plain["create_mid"], sellerMid);
  EXPECT_EQ(plain["state"], 0);
  EXPECT_EQ(plain["cate_names"], json({"默认分类"}));

  // The code C0 already exists, so this row updates that customer instead of adding one. The count
  // stays at 5 and the new contact becomes searchable.
  ok("store/index/importStore",
     {{"data", json::array({{{"name", "客户0改"}, {"code", "C0"}, {"contact", "王五"}}})}});
  EXPECT_EQ(count("store"), 5);
  EXPECT_EQ(listedNames({{"keyword", "王五"}}), std::vector<std::string>{"客户0改"});
  // A member may not update someone else's customer through an import either.
  auto refusedRow = ok("store/index/importStore",
                       {{"data", json::array({{{"name", "抢"}, {"code", "C1"}}})}}, clerkToken);
  EXPECT_EQ(refusedRow["count"], 0);
}

TEST_F(PartiesTest, SuppliersKeepWritableFieldsAndSoftDelete) {
  // The forged account balance must be dropped, while sale_mid is kept because it names a real
  // member.
  auto id =
      ok("supplierv2/index/saveSupplier", {{"supplierId", ""},
                                           {"version", "v2"},
                                           {"data",
                                            {{"name", "供应商甲"},
                                             {"contact", "李四"},
                                             {"telephone", "13800138000"},
                                             {"sale_mid", clerkMid},
                                             {"max_debt_amount", 150},
                                             {"account", {{"arrears_balance", 999}}}}}})["_id"];
  // "gys" does not occur in the name and matches only through the pinyin initials of 供应商.
  auto listed = ok("supplierv2/index/listSupplier",
                   {{"origin", "pc"}, {"keyword", "gys"}, {"hasAccount", true}});
  ASSERT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["data"][0]["account"]["arrears_balance"], 0);
  EXPECT_EQ(listed["data"][0]["sale_mid"], clerkMid);
  EXPECT_EQ(listed["data"][0]["max_debt_amount"], 150);
  // An unknown sale_mid is refused.
  EXPECT_NE(call("supplierv2/index/saveSupplier",
                 {{"supplierId", id}, {"data", {{"name", "乙"}, {"sale_mid", "nobody"}}}})["code"],
            0);
  // The clerk has only supplier-create, so the delete is refused. The administrator's delete then
  // removes the supplier from the list.
  EXPECT_NE(call("supplierv2/index/deleteSupplier", {{"supplierId", id}}, clerkToken)["code"], 0);
  ok("supplierv2/index/deleteSupplier", {{"supplierId", id}});
  EXPECT_EQ(ok("supplierv2/index/listSupplier", json::object())["total"], 0);
}

TEST_F(PartiesTest, ExportWritesTheListedCustomers) {
  newStore({{"name", "甲"}});
  // Even the clerk, who sees only their own customers, gets a file name and a download path under
  // /file/export/.
  auto answer = ok("store/index/exportStore", json::object(), clerkToken);
  EXPECT_EQ(answer["fileName"], "客户数据.xlsx");
  EXPECT_NE(answer["fileUrl"].get<std::string>().find("/file/export/"), std::string::npos);
}

}  // namespace
