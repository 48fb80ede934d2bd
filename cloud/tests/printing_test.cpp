// Printer records and the company's templates through the dispatcher: who may read and change
// them, the checks of a save, the device key that is never answered and survives an edit, and
// lists with and without paging.
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "core/ids.h"
#include "fixture.h"
#include "printing/printing_actions.h"

using namespace pelor;
using nlohmann::json;

namespace {

class PrintingTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  actions::ActionTable table;
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, other, ownerToken, clerkToken, strangerToken;
  fixture::AreaCalls area{dispatcher, table, shop, ownerToken};

  void SetUp() override {
    printing::registerPrintingActions(table);
    auto conn = f.db.acquire();
    auto owner = accounts::createUser(*conn, {"owner", "", "", "Owner"}, f.clock.now);
    auto clerk = accounts::createUser(*conn, {"clerk", "", "", "Clerk"}, f.clock.now);
    auto stranger = accounts::createUser(*conn, {"stranger", "", "", "Stranger"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    other = company::createCompany(*conn, "Other", stranger, f.clock.now);
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    company::addMember(*conn, {shop, clerk, "Clerk", "", {}, {}}, f.clock.now);
    company::addMember(*conn, {other, stranger, "Stranger", "", {}, {}}, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    clerkToken = f.services.sessions.issue(*conn, clerk).token;
    strangerToken = f.services.sessions.issue(*conn, stranger).token;
  }

  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }
  std::string save(const json& fields, const std::string& id = "") {
    json data = {{"name", "前台打印"}, {"type", "cloud-trans"},   {"serverUrl", "wss://relay"},
                 {"deviceId", "A1"},   {"deviceKey", "k-secret"}, {"state", 1}};
    if (fields.is_object()) data.update(fields);
    return ok("system/printer/savePrinter", {{"id", id}, {"data", data}, {"version", "v2"}})["_id"];
  }
  std::string storedKey(const std::string& id) {
    auto conn = f.db.acquire();
    return conn->queryOne("SELECT device_key FROM printer WHERE _id = ?", {id})->text("device_key");
  }
};

TEST_F(PrintingTest, MembersReadPrintersOnlyAdminsChangeThem) {
  auto id = save({});
  auto rows = ok("system/printer/listPrinter", {{"state", 1}}, clerkToken);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "前台打印");
  EXPECT_EQ(rows[0]["serverUrl"], "wss://relay");
  EXPECT_EQ(call("system/printer/savePrinter", {{"id", id}, {"data", {{"name", "x"}}}},
                 clerkToken)["code"],
            403);
  EXPECT_EQ(call("system/printer/deletePrinter", {{"printerId", id}}, clerkToken)["code"], 403);
  // Another company's member reaches nothing of this one.
  EXPECT_EQ(call("system/printer/listPrinter", {}, strangerToken)["code"],
            "uni-id-company-member-failed");
  fixture::AreaCalls theirs{dispatcher, table, other, strangerToken};
  EXPECT_TRUE(theirs.ok("system/printer/listPrinter", {}).empty());
  EXPECT_EQ(theirs.call("system/printer/getPrinter", {{"printerId", id}})["code"], "biz-refused");
  EXPECT_EQ(theirs.call("system/printer/deletePrinter", {{"printerId", id}})["code"],
            "biz-refused");
}

TEST_F(PrintingTest, TheDeviceKeyIsNeverAnsweredAndAnEmptyOneKeepsTheStored) {
  auto id = save({});
  for (const auto& row : ok("system/printer/listPrinter", {})) {
    EXPECT_FALSE(row.contains("deviceKey"));
    EXPECT_FALSE(row.contains("verifyCode"));
  }
  auto one = ok("system/printer/getPrinter", {{"printerId", id}, {"data", {{"detail", true}}}});
  EXPECT_FALSE(one.contains("deviceKey"));
  EXPECT_EQ(one["detail"], json::object());
  save({{"name", "后台打印"}, {"deviceKey", ""}, {"serverUrl", "wss://relay2"}}, id);
  EXPECT_EQ(storedKey(id), "k-secret");
  EXPECT_EQ(ok("system/printer/getPrinter", {{"printerId", id}})["serverUrl"], "wss://relay2");
  save({{"deviceKey", "k-new"}}, id);
  EXPECT_EQ(storedKey(id), "k-new");
}

TEST_F(PrintingTest, BadSavesAreRefusedAndWriteNothing) {
  const json base = {{"name", "打印"}, {"type", "cloud-trans"}, {"serverUrl", "ws://127.0.0.1:1"}};
  auto refused = [&](const json& change, const std::string& id = "") {
    auto data = base;
    if (change.is_object()) data.update(change);
    return call("system/printer/savePrinter", {{"id", id}, {"data", data}})["code"];
  };
  EXPECT_EQ(refused({{"name", ""}}), "invalid-param");
  EXPECT_EQ(refused({{"name", std::string(21, 'a')}}), "invalid-param");
  EXPECT_EQ(refused({{"type", "local"}}), "invalid-param");
  EXPECT_EQ(refused({{"type", 3}}), "invalid-param");
  EXPECT_EQ(refused({{"serverUrl", "http://x"}}), "invalid-param");
  EXPECT_EQ(refused({{"serverUrl", "ws:// x"}}), "invalid-param");
  EXPECT_EQ(refused({{"state", 2}}), "invalid-param");
  EXPECT_EQ(refused({{"remark", std::string(201, 'r')}}), "invalid-param");
  EXPECT_EQ(refused({{"type", "lk-cloud-print"}, {"deviceKey", std::string(33, 'k')}}),
            "invalid-param");
  EXPECT_EQ(refused({}, "default"), "biz-refused");
  EXPECT_EQ(refused({}, "missing"), "biz-refused");
  EXPECT_EQ(call("system/printer/deletePrinter", {{"printerId", "cainiao-default"}})["code"],
            "biz-refused");
  EXPECT_TRUE(ok("system/printer/listPrinter", {}).empty());
  // A cloud printer keeps no service address.
  auto id = save({{"type", "cloud"}, {"serverUrl", "ws://ignored"}});
  EXPECT_EQ(ok("system/printer/getPrinter", {{"printerId", id}})["serverUrl"], "");
}

TEST_F(PrintingTest, ListsFilterByNameAndStatePagedOrWhole) {
  for (int i = 0; i < 3; ++i) {
    f.clock.now += 1000;
    save({{"name", "收银台" + std::to_string(i)}, {"state", i == 2 ? 0 : 1}});
  }
  save({{"name", "仓库"}});
  EXPECT_EQ(ok("system/printer/listPrinter", {}).size(), 4u);
  EXPECT_EQ(ok("system/printer/listPrinter", {{"state", "1"}}).size(), 3u);
  auto page =
      ok("system/printer/listPrinter", {{"pageNo", 1}, {"pageSize", 2}, {"keyword", "收银"}});
  EXPECT_EQ(page["total"], 3);
  ASSERT_EQ(page["data"].size(), 2u);
  EXPECT_EQ(page["data"][0]["name"], "收银台2");
  auto id = page["data"][0]["_id"].get<std::string>();
  ok("system/printer/deletePrinter", {{"printerId", id}});
  EXPECT_EQ(call("system/printer/deletePrinter", {{"printerId", id}})["code"], "biz-refused");
}

TEST_F(PrintingTest, TemplatesAreTheCompanysOwnAllOfThemWithoutPaging) {
  {
    auto conn = f.db.acquire();
    for (const auto& [company, name] :
         {std::pair{shop, std::string("送货单")}, {shop, "收据"}, {other, "别家"}})
      conn->execute(
          "INSERT INTO print_template (company_id, _id, name, orders_type, size_type, doc, "
          "create_time, update_time) VALUES (?, ?, ?, ?, 'a4', ?, ?, ?)",
          {company, newId(f.clock.now), name, std::string(R"(["sales"])"),
           std::string(R"({"remark":"r","data":{"panels":[]},"options":{"enable":false}})"),
           f.clock.now++, f.clock.now});
  }
  auto all = ok("system/printer/listTemplate", {}, clerkToken);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["name"], "收据");
  EXPECT_EQ(all[0]["orders_type"], json::array({"sales"}));
  EXPECT_EQ(all[0]["data"], json({{"panels", json::array()}}));
  auto page = ok("system/printer/listTemplate",
                 {{"pageNo", 1}, {"pageSize", 10}, {"keyword", "送货"}, {"from", "custom"}});
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(call("system/printer/listTemplate", {{"from", "elsewhere"}})["code"], "invalid-param");
}

}  // namespace
