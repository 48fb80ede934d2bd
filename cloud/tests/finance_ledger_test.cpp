// Transfers between accounts, daily income and expense, and their subjects through the
// dispatcher: balances before and after approval and void, the system legs, the refusals.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "finance/accounts.h"
#include "finance/daily_records.h"
#include "finance/subjects.h"
#include "finance/transfers.h"
#include "fixture.h"

using namespace pelor;
using nlohmann::json;

namespace {

class LedgerTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  actions::ActionTable table;
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, ownerToken, clerkToken, voiderToken, clerkUid;
  fixture::AreaCalls area{dispatcher, table, shop, ownerToken};

  void SetUp() override {
    finance::registerFinanceActions(table);
    finance::registerSubjectActions(table);
    finance::registerTransferActions(table);
    finance::registerDailyRecordActions(table);
    auto conn = f.db.acquire();
    auto owner = accounts::createUser(*conn, {"owner", "", "", "Owner"}, f.clock.now);
    clerkUid = accounts::createUser(*conn, {"clerk", "", "", "Clerk"}, f.clock.now);
    auto voider = accounts::createUser(*conn, {"voider", "", "", "Voider"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    company::addMember(
        *conn, {shop, clerkUid, "Clerk", "", {}, {"transf-orders-create", "incpay-orders-create"}},
        f.clock.now);
    company::addMember(
        *conn, {shop, voider, "Voider", "", {}, {"transf-orders-delete", "query-orders-all"}},
        f.clock.now);
    seedNewCompany(*conn, shop, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    clerkToken = f.services.sessions.issue(*conn, clerkUid).token;
    voiderToken = f.services.sessions.issue(*conn, voider).token;
  }

  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }
  // A new account with an opening balance (fen); answers its code.
  std::string account(const std::string& name, int64_t begin) {
    auto id = ok("finance/account/saveAccount",
                 {{"id", ""}, {"data", {{"name", name}, {"begin_balance", begin}}}})["_id"];
    return ok("finance/account/getAccount", {{"id", id}})["code"];
  }
  // Balance, receipt and payment of the account with this code (fen).
  std::array<int64_t, 3> balances(const std::string& code) {
    auto listed = ok("finance/account/listAccount", json::object());
    for (const auto& a : listed["data"])
      if (a["code"] == code) {
        EXPECT_EQ(a["balance"].get<int64_t>(), a["begin_balance"].get<int64_t>() +
                                                   a["receipt_amount"].get<int64_t>() -
                                                   a["payment_amount"].get<int64_t>());
        return {a["balance"].get<int64_t>(), a["receipt_amount"].get<int64_t>(),
                a["payment_amount"].get<int64_t>()};
      }
    ADD_FAILURE() << "no account " << code;
    return {};
  }
  // Uses call rather than ok so that the tests can inspect refusals. The amount and fee are json
  // so that strings and decimals can be sent as they are. The fake clock's time is the order date;
  // in the tests, payType 0 puts the fee on the outgoing account and 1 on the incoming one.
  json transfer(const std::string& from, const std::string& to, json amount, json fee, int payType,
                const std::string& token = "") {
    return call("finance/transfer/saveOrders",
                {{"ordersId", ""},
                 {"data",
                  {{"account_id", from},
                   {"account_name", "x"},
                   {"orders_date", f.clock.now},
                   {"rec_account_id", to},
                   {"rec_orders_date", f.clock.now},
                   {"actual_money", amount},
                   {"fee_money", fee},
                   {"fee_paytype", payType},
                   {"remark", "调拨资金"},
                   {"vouchers", json::array()}}}},
                token);
  }
  // Every voided document's account movements net to zero.
  void expectVoidsNetToZero() {
    // For each voided settle order, sums the receipt and payment deltas of its account_flow rows.
    // The LEFT JOIN with COALESCE makes a voided order with no flow rows count as 0 rather than
    // drop out.
    auto conn = f.db.acquire();
    for (const auto& r : conn->query(
             "SELECT s._id, CAST(COALESCE(SUM(a.receipt_delta), 0) AS BIGINT) AS r, "
             "CAST(COALESCE(SUM(a.payment_delta), 0) AS BIGINT) AS p FROM settle_orders s LEFT "
             "JOIN account_flow a ON a.company_id = s.company_id AND a.source_id = s._id WHERE "
             "s.company_id = ? AND s.void = 1 GROUP BY s._id",
             {shop})) {
      EXPECT_EQ(r.integer("r"), 0) << r.text("_id");
      EXPECT_EQ(r.integer("p"), 0) << r.text("_id");
    }
  }
  // Imports one credit subject (6301) and three debit ones. The debit codes 660201 and 660202
  // extend 6602, which the tree test later expects to nest under it. Answers the _id of 660202.
  std::string importSubjects() {
    ok("finance/subject/importSubject",
       {{"type", "incomepay"},
        {"datas",
         json::array({{{"name", "其他收入"}, {"code", "6301"}, {"direction", "credit"}},
                      {{"name", "房租"}, {"code", "660202"}, {"direction", "debit"}},
                      {{"name", "管理费用"}, {"code", "6602"}, {"direction", "debit"}},
                      {{"name", "办公费"}, {"code", "660201"}, {"direction", "debit"}}})}});
    return subjectId("660202");
  }
  // Searches the flat list (tree false) and answers "" when the code is absent.
  std::string subjectId(const std::string& code) {
    for (const auto& s :
         ok("finance/subject/listSubject", {{"type", "incomepay"}, {"tree", false}}))
      if (s["code"] == code) return s["_id"];
    return "";
  }
  // The settle_type is 51 for income and 50 for anything else. The account is given by code and
  // defaults to the preset "10".
  json daily(const std::string& type, const std::string& subject, json amount, json rows,
             const std::string& accountCode = "10", const std::string& token = "") {
    return call("finance/dailyacc/createOrders",
                {{"ordersId", ""},
                 {"type", type},
                 {"data",
                  {{"settle_type", type == "income" ? 51 : 50},
                   {"orders_date", f.clock.now},
                   {"subject_id", subject},
                   {"subject_list", rows},
                   {"actual_money", amount},
                   {"discount_money", 0},
                   {"account_id", accountCode},
                   {"biz_id", ""},
                   {"remark", ""}}}},
                token);
  }
};

TEST_F(LedgerTest, TransferMovesNothingUntilApprovedThenBooksTwoLegsAndVoidRestores) {
  struct Case {
    int payType;
    int64_t fromAfter, toAfter;  // fen, from 1000.00 and 0
    int64_t outFee, inFee;
  };
  // 300 with a fee of 5, borne by the outgoing account, then by the incoming one.
  for (const auto& c : {Case{0, 69500, 30000, 500, 0}, Case{1, 70000, 29500, 0, 500}}) {
    SCOPED_TRACE(c.payType);
    // Moves the clock on so that the second case's create is not answered as a repeat of the
    // first. The account names also differ per case.
    f.clock.now += 1000;
    auto bank = account(c.payType ? "建设银行" : "工商银行", 100000);
    auto answer = transfer(bank, "10", 30000, 500, c.payType);
    ASSERT_EQ(answer["code"], 0) << answer.dump();
    std::string id = answer["data"];
    // Read after the create but before approval. Account "10" carries over between cases, so only
    // its change is compared.
    auto wechatBefore = balances("10")[0];
    EXPECT_EQ(balances(bank)[0], 100000) << "nothing moves before approval";
    ok("finance/transfer/approvedOrders", {{"ordersId", id}});
    // The second approval must fail, so the balances checked next reflect a single booking.
    EXPECT_NE(call("finance/transfer/approvedOrders", {{"ordersId", id}})["code"], 0)
        << "approving twice";
    EXPECT_EQ(balances(bank)[0], c.fromAfter);
    EXPECT_EQ(balances("10")[0], wechatBefore + c.toAfter);

    auto got = ok("finance/transfer/getOrders", {{"ordersId", id}});
    EXPECT_EQ(got["state"], 1);
    EXPECT_EQ(got["orders_no"].get<std::string>().substr(0, 2), "ZZ");
    ASSERT_EQ(got["settle_orders_ids"].size(), 2u);
    // Keys the two legs by settle_type. 71 is the outgoing leg on the source account and 70 the
    // incoming leg on "10". Both carry the full 30000, and the fee sits only on the leg of the
    // side that bears it.
    std::map<int64_t, json> legs;
    for (const auto& legId : got["settle_orders_ids"]) {
      auto leg = ok("finance/dailyacc/getOrders", {{"ordersId", legId}});
      legs[leg["settle_type"].get<int64_t>()] = leg;
      EXPECT_EQ(leg["preset"], true);
      EXPECT_EQ(leg["actual_money"], 30000);
      EXPECT_EQ(leg["parent_id"], id);
      // Legs are preset system records, so voiding one directly is refused. They disappear only
      // when the parent transfer is voided.
      auto refused = call("finance/dailyacc/deleteOrders", {{"ordersId", legId}});
      EXPECT_EQ(refused["message"], "系统单据不能作废");
    }
    EXPECT_EQ(legs[71]["account_id"], bank);
    EXPECT_EQ(legs[71]["fee_money"], c.outFee);
    EXPECT_EQ(legs[70]["account_id"], "10");
    EXPECT_EQ(legs[70]["fee_money"], c.inFee);

    // Voiding the approved transfer restores both balances, and afterwards neither the transfer
    // nor its legs can be read.
    ok("finance/transfer/deleteOrders", {{"ordersId", id}});
    EXPECT_EQ(balances(bank)[0], 100000);
    EXPECT_EQ(balances("10")[0], wechatBefore);
    EXPECT_NE(call("finance/transfer/getOrders", {{"ordersId", id}})["code"], 0);
    for (const auto& legId : got["settle_orders_ids"])
      EXPECT_NE(call("finance/dailyacc/getOrders", {{"ordersId", legId}})["code"], 0);
  }
  // Runs once after both cases, so it covers the legs of both voided transfers.
  expectVoidsNetToZero();
}

TEST_F(LedgerTest, TransferRefusesBadInputAndVoidFollowsTheMakerAndStateRule) {
  auto bank = account("工商银行", 100000);
  auto stopped = account("停用账户", 0);
  auto conn = f.db.acquire();
  // Marks the second account disabled (state 0) directly in the database so it can serve as a
  // refused target.
  conn->execute("UPDATE account SET state = 0 WHERE company_id = ? AND code = ?", {shop, stopped});
  struct Bad {
    std::string from, to;
    json amount, fee;
    int payType;
  };
  // In order, the refused inputs are: the same account on both sides, a zero amount, a negative
  // amount, a negative fee, a payType outside 0 and 1, a disabled target, an unknown code, and a
  // non-numeric amount.
  for (const auto& b : std::vector<Bad>{{"10", "10", 100, 0, 0},
                                        {bank, "10", 0, 0, 0},
                                        {bank, "10", -100, 0, 0},
                                        {bank, "10", 100, -1, 0},
                                        {bank, "10", 100, 0, 2},
                                        {bank, stopped, 100, 0, 0},
                                        {bank, "99", 100, 0, 0},
                                        {bank, "10", "abc", 0, 0}})
    EXPECT_NE(transfer(b.from, b.to, b.amount, b.fee, b.payType)["code"], 0)
        << b.from << "→" << b.to << " " << b.amount << " " << b.fee;
  EXPECT_EQ(transfer("10", "10", 100, 0, 0)["message"], "转出账户和转入账户不能相同");
  EXPECT_EQ(transfer(bank, "10", 12.5, 0, 0)["code"], 0) << "a fee of 0 and 1 decimal of fen";

  // The maker without other rights voids while pending, not once approved; a holder of
  // transf-orders-delete voids an approved one.
  std::string pending = transfer(bank, "10", 100, 0, 0, clerkToken)["data"];
  f.clock.now += 1000;  // the same body again would answer the first create
  std::string approved = transfer(bank, "10", 100, 0, 0, clerkToken)["data"];
  // The clerk holds only the create rights, so approval is refused.
  EXPECT_NE(call("finance/transfer/approvedOrders", {{"ordersId", approved}}, clerkToken)["code"],
            0)
      << "approving needs its right";
  ok("finance/transfer/approvedOrders", {{"ordersId", approved}});
  // The maker may void its own pending transfer but not the approved one.
  ok("finance/transfer/deleteOrders", {{"ordersId", pending}}, clerkToken);
  EXPECT_NE(call("finance/transfer/deleteOrders", {{"ordersId", approved}}, clerkToken)["code"], 0);
  // Only the approved 100 has moved. The 12.5 transfer and the pending one were never approved, so
  // they leave the balance alone.
  EXPECT_EQ(balances(bank)[0], 100000 - 100);
  ok("finance/transfer/deleteOrders", {{"ordersId", approved}}, voiderToken);
  EXPECT_EQ(balances(bank)[0], 100000);
  auto listed = ok("finance/transfer/listOrders", {{"pageNo", 1}, {"pageSize", 10}});
  // Three creates succeeded here (12.5, pending and approved) and two were voided, leaving the
  // unapproved 12.5 transfer. The refused inputs above left nothing behind.
  EXPECT_EQ(listed["total"], 1) << "voided transfers are not listed";
}

TEST_F(LedgerTest, DailyExpenseAgainstASubjectMovesTheAccountAtApproval) {
  auto rent = importSubjects();
  // 6301 is the only credit subject imported, so it serves as the wrong-direction subject for an
  // expense.
  auto income = subjectId("6301");
  auto stopped = account("停用账户", 0);
  {
    auto conn = f.db.acquire();
    conn->execute("UPDATE account SET state = 0 WHERE company_id = ? AND code = ?",
                  {shop, stopped});
  }
  struct Bad {
    std::string type, subject;
    json amount, rows;
    std::string account, message;
  };
  // The rows sum to 1250 + 750 = 2000, matching the amount used below; the 2100 case uses the same
  // rows to break that sum.
  const auto rows =
      json::array({{{"name", "一月"}, {"amount", 1250}}, {{"name", "二月"}, {"amount", 750}}});
  // Each refusal is matched by its exact message. A debit subject is refused for income and a
  // credit one for expense; an empty subject, a zero amount, rows that do not sum to the amount, a
  // row without a name and a disabled account are refused too.
  for (const auto& b :
       std::vector<Bad>{{"income", rent, 2000, json::array(), "10", "请选择收入类的账目类型"},
                        {"expense", income, 2000, json::array(), "10", "请选择支出类的账目类型"},
                        {"expense", "", 2000, json::array(), "10", "请选择账目类型"},
                        {"expense", rent, 0, json::array(), "10", "金额必须大于0"},
                        {"expense", rent, 2100, rows, "10", "明细金额合计与收支金额不一致"},
                        {"expense", rent, 2000, json::array({{{"name", ""}, {"amount", 2000}}}),
                         "10", "请填写账目明细的项目名称"},
                        {"expense", rent, 2000, json::array(), stopped, "结算账户已停用"}})
    EXPECT_EQ(daily(b.type, b.subject, b.amount, b.rows, b.account)["message"], b.message)
        << b.message;

  auto wechat = balances("10")[0];
  // The clerk may create with incpay-orders-create, but nothing is booked until the owner approves
  // below.
  auto answer = daily("expense", rent, 2000, rows, "10", clerkToken);
  ASSERT_EQ(answer["code"], 0) << answer.dump();
  std::string id = answer["data"];
  auto got = ok("finance/dailyacc/getOrders", {{"ordersId", id}});
  EXPECT_EQ(got["settle_type"], 50);
  EXPECT_EQ(got["subject_name"], "房租");
  EXPECT_EQ(got["subject_list"][0]["amount"], 1250);
  EXPECT_EQ(got["orders_no"].get<std::string>().substr(0, 2), "SZ");
  EXPECT_EQ(balances("10")[0], wechat) << "nothing moves before approval";
  EXPECT_NE(call("finance/dailyacc/approvedOrders", {{"ordersId", id}}, clerkToken)["code"], 0);
  ok("finance/dailyacc/approvedOrders", {{"ordersId", id}});
  EXPECT_EQ(balances("10")[0], wechat - 2000);
  // Once a record refers to the rent subject, deleting that subject is refused.
  EXPECT_NE(call("finance/subject/deleteSubject", {{"id", rent}})["code"], 0)
      << "a subject in use stays";

  // Expense lists hold the record; income does not. The maker may no longer void it.
  auto expenses = ok("finance/dailyacc/listOrders", {{"type", "expense"}});
  ASSERT_EQ(expenses["total"], 1);
  EXPECT_EQ(expenses["data"][0]["_id"], id);
  EXPECT_EQ(ok("finance/dailyacc/listOrders", {{"type", "income"}})["total"], 0);
  EXPECT_NE(call("finance/dailyacc/deleteOrders", {{"ordersId", id}}, clerkToken)["code"], 0);
  // The owner's void after approval gives the 2000 back to account "10".
  ok("finance/dailyacc/deleteOrders", {{"ordersId", id}});
  EXPECT_EQ(balances("10")[0], wechat);
  expectVoidsNetToZero();
}

TEST_F(LedgerTest, BalanceCorrectionIsASystemRecordListedByItsDirection) {
  auto bank = account("工商银行", 100000);
  std::string accountId;
  auto listed = ok("finance/account/listAccount", json::object());
  // Balance corrections address the account by its _id, while daily records hold its code, so both
  // are looked up.
  for (const auto& a : listed["data"])
    if (a["code"] == bank) accountId = a["_id"];
  // Two corrections: 100000 → 120000 books +20000, and 120000 → 110000 books −10000. The increase
  // is listed under income with settle_type 60. The decrease is listed under expense with a
  // negative amount.
  ok("finance/account/modifyAccountBalance",
     {{"id", accountId}, {"data", {{"old_balance", 100000}, {"balance", 120000}, {"remark", ""}}}});
  ok("finance/account/modifyAccountBalance",
     {{"id", accountId}, {"data", {{"old_balance", 120000}, {"balance", 110000}, {"remark", ""}}}});
  auto up = ok("finance/dailyacc/listOrders", {{"type", "income"}});
  auto down = ok("finance/dailyacc/listOrders", {{"type", "expense"}});
  ASSERT_EQ(up["total"], 1);
  ASSERT_EQ(down["total"], 1);
  EXPECT_EQ(up["data"][0]["settle_type"], 60);
  EXPECT_EQ(up["data"][0]["actual_money"], 20000);
  EXPECT_EQ(down["data"][0]["actual_money"], -10000);
  auto record = ok("finance/dailyacc/getOrders", {{"ordersId", up["data"][0]["_id"]}});
  EXPECT_EQ(record["account_id"], bank);
  // Correction records are system records, so voiding one is refused and the balance stays at
  // 110000.
  EXPECT_EQ(call("finance/dailyacc/deleteOrders", {{"ordersId", record["_id"]}})["message"],
            "系统单据不能作废");
  EXPECT_EQ(balances(bank)[0], 110000);
}

TEST_F(LedgerTest, SubjectsKeepUniqueCodesTheirDirectionAndATwoToTenCharacterName) {
  // Adds type incomepay to every payload and uses call so that refusals come back as answers.
  auto save = [&](const std::string& id, json data, const std::string& token = "") {
    data["type"] = "incomepay";
    return call("finance/subject/saveSubject", {{"id", id}, {"data", data}}, token);
  };
  auto rent = importSubjects();
  auto admin = subjectId("6602");
  // Each case below copies this baseline and overwrites only the keys in its change through
  // update. New subjects therefore also get pid 6602 unless a case replaces it.
  json rentData = {{"name", "房租"}, {"code", "660202"}, {"direction", "debit"}, {"pid", admin}};
  struct Case {
    std::string id;
    json change;
    std::string token;
    std::string message;  // "" = saved
  };
  // The refusals cover a 1- and an 11-character name, a 2-character code, a code already taken (on
  // edit and on create), a changed direction, the subject as its own parent, a credit child under
  // a debit parent, and the voider's lack of right. The clerk's 660297 is saved and later appears
  // under 6602.
  const std::vector<Case> cases = {
      {rent, json::object(), "", ""},  // a 2-character name saves again
      {rent, {{"name", "租"}}, "", "科目名称长度在 2 - 10个字符"},
      {rent, {{"name", "十一个字的科目名称啊啊"}}, "", "科目名称长度在 2 - 10个字符"},
      {rent, {{"code", "12"}}, "", "科目代码长度在 3 - 10个字符"},
      {rent, {{"code", "660201"}}, "", "科目代码「660201」已存在"},
      {rent, {{"direction", "credit"}}, "", "收支类型不能修改"},
      {rent, {{"pid", rent}}, "", "不能选择自身或下级作为上级"},
      {"", {{"code", "6301"}}, "", "科目代码「6301」已存在"},
      {"", {{"code", "660299"}, {"direction", "credit"}}, "", "子级科目的收支类型须与上级科目一致"},
      {"", {{"code", "660298"}}, voiderToken, "没有操作权限"},
      {"", {{"code", "660297"}, {"child", true}}, clerkToken, ""},
  };
  for (const auto& c : cases) {
    auto data = rentData;
    data.update(c.change);
    auto answer = save(c.id, data, c.token);
    if (c.message.empty())
      EXPECT_EQ(answer["code"], 0) << data.dump() << answer.dump();
    else
      EXPECT_EQ(answer["message"], c.message) << data.dump();
  }

  // A disabled subject still holds its code against a new import; the import nests by code.
  auto office = subjectId("660201");
  // Disables 660201 with state 0 while keeping its code, to show that the import below still
  // counts that code as taken.
  ASSERT_EQ(save(office, {{"name", "办公费"},
                          {"code", "660201"},
                          {"direction", "debit"},
                          {"pid", admin},
                          {"state", 0}})["code"],
            0);
  auto again = ok(
      "finance/subject/importSubject",
      {{"type", "incomepay"},
       {"datas", json::array({{{"name", "办公费"}, {"code", "660201"}, {"direction", "debit"}},
                              {{"name", "水电费"}, {"code", "660204"}, {"direction", "debit"}}})}});
  // Only 660204 is added; the disabled 660201 is skipped because its code exists.
  EXPECT_EQ(again["count"], 1);
  auto tree = ok("finance/subject/listSubject", {{"type", "incomepay"}, {"tree", true}});
  // Maps each top-level code to its children's codes. A key appears only when a node has children,
  // so 6301, which has none, never gets an entry.
  std::map<std::string, std::vector<std::string>> under;
  for (const auto& top : tree)
    for (const auto& kid : top.value("children", json::array()))
      under[top["code"].get<std::string>()].push_back(kid["code"]);
  EXPECT_EQ(under["6602"], (std::vector<std::string>{"660201", "660202", "660204", "660297"}));
  EXPECT_EQ(under.count("6301"), 0u);
  // 6602 has children and is refused, while the leaf 660204 deletes.
  EXPECT_NE(call("finance/subject/deleteSubject", {{"id", admin}})["code"], 0)
      << "a subject with children stays";
  ok("finance/subject/deleteSubject", {{"id", subjectId("660204")}});
}

}  // namespace
