// Cash and bank accounts through the dispatcher: the preset accounts, codes, balances with
// their total, corrections and the refusals of a delete.
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "finance/accounts.h"
#include "fixture.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Registers only the account actions. The clerk holds account-create and account-query but not
// account-delete, which the delete test relies on.
class FinanceTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  actions::ActionTable table;
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, ownerToken, clerkToken;
  fixture::AreaCalls area{dispatcher, table, shop, ownerToken};

  void SetUp() override {
    finance::registerFinanceActions(table);
    auto conn = f.db.acquire();
    auto owner = accounts::createUser(*conn, {"owner", "", "", "Owner"}, f.clock.now);
    auto clerk = accounts::createUser(*conn, {"clerk", "", "", "Clerk"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    company::addMember(*conn, {shop, clerk, "Clerk", "", {}, {"account-create", "account-query"}},
                       f.clock.now);
    seedNewCompany(*conn, shop, f.clock.now);
    // Seeding runs twice, yet the first test expects exactly six preset accounts, so a repeat
    // seeding must not add rows.
    seedNewCompany(*conn, shop, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    clerkToken = f.services.sessions.issue(*conn, clerk).token;
  }

  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }
  // Marks the account active with state 1 and answers its _id, not its code. The opening balance
  // is json so that invalid values can be sent.
  std::string newAccount(const std::string& name, json begin) {
    return ok(
        "finance/account/saveAccount",
        {{"id", ""}, {"data", {{"name", name}, {"begin_balance", begin}, {"state", 1}}}})["_id"];
  }
  json account(const std::string& id) { return ok("finance/account/getAccount", {{"id", id}}); }
  // Uses call so refused corrections can be checked. The name and bank fields sent here are later
  // shown not to be stored on the account.
  json correct(const std::string& id, json oldBalance, json balance) {
    return call("finance/account/modifyAccountBalance", {{"id", id},
                                                         {"data",
                                                          {{"name", "x"},
                                                           {"accbank", ""},
                                                           {"accname", ""},
                                                           {"old_balance", oldBalance},
                                                           {"balance", balance},
                                                           {"remark", "盘点"}}}});
  }
};

TEST_F(FinanceTest, CompaniesStartWithSixPresetAccountsAndNewCodesStartAt20) {
  // Asks for a page of 3, yet all six preset rows, each with a zero balance, are expected back.
  auto listed = ok("finance/account/listAccount", {{"pageNo", 1}, {"pageSize", 3}});
  std::vector<std::string> codes;
  for (const auto& a : listed["data"]) {
    codes.push_back(a["code"]);
    EXPECT_EQ(a["preset"], true);
    EXPECT_EQ(a["balance"], 0);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"10", "11", "12", "13", "14", "19"}))
      << "every row answers, whatever the page size, so the page's total is right";
  EXPECT_EQ(listed["data"][0]["name"], "微 信");
  auto first = newAccount("工商银行", 0);
  auto second = newAccount("建设银行", 0);
  EXPECT_EQ(account(first)["code"], "20");
  EXPECT_EQ(account(second)["code"], "21");
  // With 21 still present, deleting 20 lets the next new account take 20 again.
  ok("finance/account/deleteAccount", {{"id", first}});
  EXPECT_EQ(account(newAccount("农业银行", 0))["code"], "20");
}

TEST_F(FinanceTest, SavesAreCheckedAndKeepTheCode) {
  // Refused saves: a 2-character name, an 11-character name, a non-numeric opening balance, the
  // largest uint64, a 33-character accno, and state 2.
  for (const auto& bad :
       {json{{"name", "工行"}}, json{{"name", "十一个字的账户名称啊啊"}},
        json{{"name", "工商银行"}, {"begin_balance", "x"}},
        // 2^64 − 1 once read back as −1
        json{{"name", "工商银行"}, {"begin_balance", std::numeric_limits<uint64_t>::max()}},
        json{{"name", "工商银行"}, {"accno", std::string(33, '1')}},
        json{{"name", "工商银行"}, {"state", 2}}})
    EXPECT_NE(call("finance/account/saveAccount", {{"id", ""}, {"data", bad}})["code"], 0)
        << bad.dump();
  auto id = newAccount("工商银行", 100000);
  // The code 99 and the balance 1 sent here are ignored. The code stays 20, and the balance
  // follows the new opening balance to 150000.
  ok("finance/account/saveAccount",
     {{"id", id},
      {"data", {{"name", "工商银行"}, {"code", "99"}, {"begin_balance", 150000}, {"balance", 1}}}});
  auto saved = account(id);
  EXPECT_EQ(saved["code"], "20");
  EXPECT_EQ(saved["begin_balance"], 150000);
  EXPECT_EQ(saved["balance"], 150000) << "a changed opening balance moves the balance";
}

TEST_F(FinanceTest, CorrectionTakesTheNewBalanceAndRecordsTheDifference) {
  auto id = newAccount("工商银行", 100000);  // 1000.00
  struct Case {
    json oldBalance, balance;
    int64_t receipt, payment, after;
    bool refused;
  };
  // The cases run in order on one account, and a correction needs old_balance equal to the current
  // balance. The stale case leaves every figure unchanged. After the drop, the balance is 100000 +
  // 20000 − 30000 = 90000.
  const std::vector<Case> cases = {
      {100000, 120000, 20000, 0, 120000, false},    // 1000 → 1200: a record of +200
      {100000, 90000, 20000, 0, 120000, true},      // stale view of the balance
      {120000, 90000, 20000, 30000, 90000, false},  // down by 300
      {90000, 90000, 20000, 30000, 90000, false},   // unchanged: nothing booked
      {90000, json(), 20000, 30000, 90000, true},   // the new balance is required
  };
  for (const auto& c : cases) {
    auto answer = correct(id, c.oldBalance, c.balance);
    EXPECT_EQ(answer["code"] != 0, c.refused) << answer.dump();
    auto a = account(id);
    EXPECT_EQ(a["receipt_amount"], c.receipt);
    EXPECT_EQ(a["payment_amount"], c.payment);
    EXPECT_EQ(a["balance"], c.after);
  }
  // The history answers the corrections newest first, with the balances either side.
  auto history = ok("finance/account/listCorrections", {{"id", id}}, clerkToken);
  ASSERT_EQ(history["total"], 2);
  const auto& latest = history["data"][0];
  const auto& first = history["data"][1];
  EXPECT_EQ(first["settle_type"], 60);
  EXPECT_EQ(first["actual_money"], 20000);
  EXPECT_EQ(first["old_balance"], 100000);
  EXPECT_EQ(first["balance"], 120000);
  EXPECT_EQ(first["remark"], "盘点");
  EXPECT_EQ(first["create_uname"], "Owner");
  EXPECT_EQ(latest["actual_money"], -30000);
  EXPECT_EQ(ok("finance/account/listCorrections", {{"id", newAccount("新的账户", 0)}})["total"], 0);
  EXPECT_EQ(account(id)["accno"], "") << "bank fields are not taken from a correction";
}

TEST_F(FinanceTest, DeleteIsRefusedForPresetFundedOrUsedAccounts) {
  // The first listed account is preset, as the first test shows.
  auto preset = ok("finance/account/listAccount", json::object())["data"][0]["_id"];
  auto funded = newAccount("有钱账户", 100);
  auto negative = newAccount("透支账户", -100);
  auto used = newAccount("用过账户", 0);
  // Correcting up and back leaves a zero balance, but the account now has records and counts as
  // used.
  ASSERT_EQ(correct(used, 0, 500)["code"], 0);
  ASSERT_EQ(correct(used, 500, 0)["code"], 0);
  auto unused = newAccount("空的账户", 0);
  // The new ids are wrapped in json so that all four entries share one type.
  for (const auto& id : {preset, json(funded), json(negative), json(used)})
    EXPECT_NE(call("finance/account/deleteAccount", {{"id", id}})["code"], 0) << id;
  EXPECT_NE(call("finance/account/deleteAccount", {{"id", unused}}, clerkToken)["code"], 0)
      << "deleting needs account-delete";
  ok("finance/account/deleteAccount", {{"id", unused}});
  // There are 9 accounts: the 6 preset ones plus the funded, negative and used accounts, since the
  // unused one was deleted.
  EXPECT_EQ(ok("finance/account/listAccount", json::object())["total"], 9);
}

}  // namespace
