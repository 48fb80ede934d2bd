// Receipts, payments, advances and charge-offs through the dispatcher, on one fixture company:
// a customer with two approved sales orders, a refund and an advance; a supplier with a
// purchase. Every scenario ends with the engine's invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "actions/params.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "finance/accounts.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "reports/sales_facts.h"
#include "settle_invariants.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Milliseconds in a day, 24 × 60 × 60 × 1000, used to date documents relative to f.clock.now.
constexpr int64_t kDay = 86'400'000;

// Members are initialised in declaration order, so f and tables exist before dispatcher and area
// are built from them. shop and ownerToken are still empty at that point and are only filled in
// SetUp.
class SettlementTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables = buildTables();
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, ownerToken, cashierToken, approverToken, pickerToken;
  std::string customer, supplier, goodsId;
  // Approved sales of 100 (three days ago) and 80 (yesterday), a sales refund of 30, a purchase
  // of 200; amounts in fen.
  std::string older, newer, refund, purchase;
  fixture::AreaCalls area{dispatcher, tables.functions["pelor-app"], shop, ownerToken};

  // people() must run first because order() needs customer, supplier, goodsId and the default
  // caller. The orders are dated three, one, two and two days back.
  void SetUp() override {
    people();
    older = order("sales/orders", 10000, -3);
    newer = order("sales/orders", 8000, -1);
    refund = order("sales/refund", 3000, -2);
    purchase = order("purchase/orders", 20000, -2);
  }

  // Creates four users and makes them members of one new company. Each of the three staff members
  // gets only the rights listed for them, which the rights tests then probe. seedNewCompany runs
  // after the members are added, and each user gets a session token.
  void people() {
    auto conn = f.db.acquire();
    auto user = [&](const char* name) {
      return accounts::createUser(*conn, {name, "", "", name}, f.clock.now);
    };
    auto owner = user("owner"), cashier = user("cashier"), approver = user("approver"),
         picker = user("picker");
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    company::addMember(*conn,
                       {shop,
                        cashier,
                        "Cashier",
                        "",
                        {},
                        {"receipt-orders-create", "payment-orders-create",
                         "chargeoff-orders-create", "query-orders-all", "query-store-all"}},
                       f.clock.now);
    company::addMember(*conn,
                       {shop,
                        approver,
                        "Approver",
                        "",
                        {},
                        {"receipt-orders-approve", "receipt-orders-delete", "receipt-orders-query",
                         "query-orders-all"}},
                       f.clock.now);
    company::addMember(
        *conn, {shop, picker, "Picker", "", {}, {"receipt-orders-create", "query-orders-all"}},
        f.clock.now);
    seedNewCompany(*conn, shop, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    cashierToken = f.services.sessions.issue(*conn, cashier).token;
    approverToken = f.services.sessions.issue(*conn, approver).token;
    pickerToken = f.services.sessions.issue(*conn, picker).token;
    customer = party(*conn, "store", "KH000001", "好客超市");
    supplier = party(*conn, "supplier", "GY000001", "饮料厂");
    goods::GoodsInput in;
    in.name = "可乐";
    in.unit = "瓶";
    in.units = {{"瓶", 1000}};
    in.skus.push_back({"", {}, "瓶", 1000, {}, "", "", 0});
    goodsId = goods::writeGoods(*conn, shop, "", in, f.clock.now).id;
  }

  // Writes the party row straight into the named table. The id is "p" plus the code, for example
  // pKH000001, so each code may be used only once per test.
  std::string party(store::Connection& conn, const std::string& table, const std::string& code,
                    const std::string& name) {
    auto id = "p" + code;
    conn.execute("INSERT INTO " + table +
                     " (_id, company_id, code, name, create_time, update_time) VALUES (?, ?, ?, "
                     "?, ?, ?)",
                 {id, shop, code, name, f.clock.now, f.clock.now});
    return id;
  }

  // An approved trade document of one line worth `fen`, dated `days` from now.
  std::string order(const std::string& folder, int64_t fen, int days, bool approve = true) {
    // rfind at position 0 is a prefix test, so sales/refund also counts as a sales folder and
    // names the customer.
    bool sales = folder.rfind("sales", 0) == 0;
    // One line of count 1 at price fen, so the document total equals fen. made keeps each remark
    // distinct.
    json data = {{sales ? "store_id" : "supplier_id", sales ? customer : supplier},
                 {"orders_date", f.clock.now + days * kDay},
                 {"remark", "o" + std::to_string(++made)},
                 {"orders_goods", json::array({{{"goods_id", goodsId},
                                                {"goods_unit", "瓶"},
                                                {"goods_cnt", 1},
                                                {"goods_price", fen}}})}};
    // An empty ordersId asks for a new document, and its id is returned.
    auto id = ok(folder + "/saveOrders", {{"ordersId", ""}, {"data", data}});
    if (approve) ok(folder + "/approvedOrders", {{"ordersId", id}});
    return id;
  }

  // call returns the whole answer so code and message can be read. ok's result is read as the
  // answer's data, as the two forms of a listOrders total in RightsAreCheckedOnTheServer show.
  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }

  static json line(const std::string& id, json settle, const char* type = "sales") {
    return {{"orders_id", id}, {"orders_type", type}, {"settle_money", settle}};
  }
  // Builds any money document. Types 21, 20 and 40 go to the supplier with biz_type 2, and all
  // others go to the customer. The account defaults to code 10.
  json receipt(int type, json lines, json actual, json discount = 0,
               const std::string& account = "10") {
    bool supplierSide = type == 21 || type == 20 || type == 40;
    return {{"biz_type", supplierSide ? 2 : 1},
            {"biz_id", supplierSide ? supplier : customer},
            {"settle_type", type},
            {"orders_date", f.clock.now},
            {"orders_list", lines},
            {"actual_money", actual},
            {"discount_money", discount},
            {"account_id", account},
            {"remark", "r" + std::to_string(++made)}};
  }
  // One counter shared by orders and money documents, so no two remarks repeat.
  int made = 0;
  // Picks the action folder: types 10, 30 and 21 go to receipt, types above 100 go to chargeoff,
  // and the rest go to payment. So type 11 is a customer-side document sent through
  // finance/payment, and type 21 is a supplier-side document sent through finance/receipt.
  static const char* familyOf(int type) {
    return type == 10 || type == 30 || type == 21 ? "receipt"
           : type > 100                           ? "chargeoff"
                                                  : "payment";
  }
  json create(const json& doc, const std::string& token = "") {
    return call(std::string("finance/") + familyOf(doc["settle_type"]) + "/createOrders",
                {{"ordersId", ""}, {"data", doc}}, token);
  }
  // Creates and then approves as the default caller. A failed create is reported with the answer
  // it got.
  std::string approved(const json& doc) {
    auto made = create(doc);
    EXPECT_EQ(made["code"], 0) << made.dump();
    std::string id = made["data"];
    ok(std::string("finance/") + familyOf(doc["settle_type"]) + "/approvedOrders",
       {{"ordersId", id}});
    return id;
  }
  json sale(const std::string& id) { return ok("sales/orders/getOrders", {{"ordersId", id}}); }
  // Returns an empty json when no account has that code.
  json account(const std::string& code) {
    auto accounts = ok("finance/account/listAccount", {})["data"];
    for (const auto& a : accounts)
      if (a["code"] == code) return a;
    return {};
  }
  // Counts the rows of every company in the table, not only the shop's.
  int64_t count(const std::string& table) {
    auto conn = f.db.acquire();
    return conn->queryOne("SELECT COUNT(*) AS n FROM " + table)->integer("n");
  }
  // Runs every store-level and report-level invariant. checkArrearsTotals also covers any other
  // company a test has written into. Each pair of days handed to checkCarryOver must be
  // consecutive days.
  void invariants() {
    auto conn = f.db.acquire();
    fixture::checkAccounts(*conn, shop, area);
    fixture::checkOrders(*conn, shop);
    fixture::checkArrearsTotals(*conn);
    fixture::checkArrearsFormula(*conn, shop, area);
    fixture::checkCarryOver(area, {{"2027-01-11", "2027-01-12"},
                                   {"2027-01-12", "2027-01-13"},
                                   {"2027-01-14", "2027-01-15"},
                                   {"2027-01-15", "2027-01-16"}});
  }
};

TEST_F(SettlementTest, AReceiptWithDiscountSettlesAtApprovalAndAVoidPutsEverythingBack) {
  // The list's count of settled sales follows the receipt that settles them.
  auto settled = [&] {
    return ok("sales/orders/listOrders", {{"settleState", json::array({9})}})["total"];
  };
  // A cash amount of 9000 plus a discount of 1000 covers older's 10000. The cashier may create the
  // receipt but not approve it.
  auto id = create(receipt(10, {line(older, 10000)}, 9000, 1000), cashierToken)["data"];
  EXPECT_EQ(sale(older)["settle_state"], 0) << "nothing moves before approval";
  EXPECT_EQ(settled(), 0);
  EXPECT_EQ(account("10")["balance"], 0);
  // While a pending receipt names older, the order cannot be voided.
  EXPECT_EQ(call("sales/orders/deleteOrders", {{"ordersId", older}})["message"],
            "单据已有关联的出入库、结算或发货单据，请先撤销")
      << "an order named by a pending receipt cannot be voided";
  EXPECT_EQ(call("finance/receipt/approvedOrders", {{"ordersId", id}}, cashierToken)["code"], 403);
  // The approver holds receipt-orders-approve, so this call succeeds. Settlement happens here:
  // 9000 + 1000 = 10000 leaves 0 open and sets state 9.
  ok("finance/receipt/approvedOrders", {{"ordersId", id}}, approverToken);
  auto o = sale(older);
  EXPECT_EQ(o["settle_money"], 9000);
  EXPECT_EQ(o["settle_discount_money"], 1000);
  EXPECT_EQ(o["unsettle_money"], 0);
  EXPECT_EQ(o["settle_state"], 9);
  EXPECT_EQ(settled(), 1);
  EXPECT_EQ(o["settle_orders_ids"], json::array({id}));
  EXPECT_EQ(account("10")["receipt_amount"], 9000);
  auto doc = ok("finance/receipt/getOrders", {{"ordersId", id}});
  EXPECT_EQ(doc["state"], 1);
  EXPECT_EQ(doc["approved_name"], "Approver");
  EXPECT_EQ(doc["orders_list"][0]["discount_money"], 1000);
  EXPECT_EQ(doc["orders_list"][0]["settle_state"], 9);
  EXPECT_EQ(doc["orders_no"], "SK20270115001");
  // Once a document has state 1, a second approval is refused.
  EXPECT_EQ(call("finance/receipt/approvedOrders", {{"ordersId", id}})["message"],
            "当前单据状态不允许该操作")
      << "approving twice";
  invariants();
  // The approver holds receipt-orders-delete. The void restores older's full 10000 as open and
  // clears its link to the receipt.
  ok("finance/receipt/deleteOrders", {{"ordersId", id}}, approverToken);
  o = sale(older);
  EXPECT_EQ(o["settle_state"], 0);
  EXPECT_EQ(settled(), 0);
  EXPECT_EQ(o["unsettle_money"], 10000);
  EXPECT_EQ(o["settle_orders_ids"], json::array());
  EXPECT_EQ(account("10")["balance"], 0);
  EXPECT_EQ(account("10")["receipt_amount"], 0) << "the counter-row nets the receipt out";
  // A voided document reads as missing, yet its row remains, as the count that follows shows.
  EXPECT_EQ(call("finance/receipt/getOrders", {{"ordersId", id}})["message"], "单据不存在");
  EXPECT_EQ(count("settle_orders"), 1) << "voided, not deleted";
  invariants();
}

TEST_F(SettlementTest, ASecondPendingReceiptForASettledOrderIsRefusedOnApprovalNamingIt) {
  // Both receipts stay pending until the first one settles all 10000. After that, the second's
  // 4000 exceeds the 0 left open.
  auto first = create(receipt(10, {line(older, 10000)}, 10000))["data"];
  auto second = create(receipt(10, {line(older, 4000)}, 4000))["data"];
  ok("finance/receipt/approvedOrders", {{"ordersId", first}});
  auto no = sale(older)["orders_no"].get<std::string>();
  auto answer = call("finance/receipt/approvedOrders", {{"ordersId", second}});
  EXPECT_NE(answer["code"], 0);
  // The refusal must name the order's number so the user can find the conflict.
  EXPECT_NE(answer["message"].get<std::string>().find(no), std::string::npos) << answer.dump();
  // The refused receipt stays pending (state 0), and the account keeps only the first receipt's
  // 10000.
  EXPECT_EQ(ok("finance/receipt/getOrders", {{"ordersId", second}})["state"], 0);
  EXPECT_EQ(account("10")["receipt_amount"], 10000);
  invariants();
}

TEST_F(SettlementTest, AnAdvanceIsChargedOffAgainstTheOldestOrdersFirst) {
  // An advance has no lines, and its 15000 shows up as the customer's stored balance before any
  // charge-off.
  auto advance = approved(receipt(30, json::array(), 15000));
  EXPECT_EQ(ok("store/index/getStore", {{"storeId", customer}})["account"]["stored_balance"],
            15000);
  auto listed = ok("finance/receipt/listOrders", {{"state", json::array({2})}});
  ASSERT_EQ(listed["total"], 1) << "待核销: approved advances not yet charged off";
  // Oldest first: older takes 10000 and is closed, and newer takes the remaining 5000 of its 8000,
  // leaving 3000 open and state 1.
  EXPECT_EQ(ok("finance/receipt/chargeOffOrders", {{"ordersId", advance}}), "核销完成");
  EXPECT_EQ(sale(older)["settle_state"], 9);
  EXPECT_EQ(sale(older)["settle_chargeoff_money"], 10000);
  EXPECT_EQ(sale(newer)["settle_state"], 1);
  EXPECT_EQ(sale(newer)["unsettle_money"], 3000);
  auto doc = ok("finance/receipt/getOrders", {{"ordersId", advance}});
  EXPECT_EQ(doc["chargeoff_money"], 15000);
  EXPECT_EQ(doc["chargeoff_end"], true);
  EXPECT_EQ(doc["state"], 9);
  ASSERT_EQ(doc["orders_list"].size(), 2u);
  EXPECT_EQ(doc["orders_list"][1]["chargeoff_money"], 5000);
  // A completed charge-off (state 9, chargeoff_end true) cannot be charged off again.
  EXPECT_EQ(call("finance/receipt/chargeOffOrders", {{"ordersId", advance}})["message"],
            "当前单据状态不允许该操作");
  invariants();
  // Another advance finds only 30 open; the third nothing at all.
  auto second = approved(receipt(30, json::array(), 5000));
  // Only newer's 3000 is still open, so 3000 of the second advance's 5000 is charged off and its
  // next charge-off finds nothing.
  ok("finance/receipt/chargeOffOrders", {{"ordersId", second}});
  EXPECT_EQ(ok("finance/receipt/getOrders", {{"ordersId", second}})["chargeoff_money"], 3000);
  EXPECT_EQ(call("finance/receipt/chargeOffOrders", {{"ordersId", second}})["message"],
            "没有可核销的订单");
  invariants();
  // Voiding a completed advance (administrators only) gives its orders their open amounts back.
  EXPECT_EQ(call("finance/receipt/deleteOrders", {{"ordersId", advance}}, approverToken)["code"],
            403);
  // The approver gets 403 and the default caller succeeds. Older returns to 10000 open, and
  // newer's open becomes 8000 − 3000 = 5000, since the second advance's 3000 stays.
  ok("finance/receipt/deleteOrders", {{"ordersId", advance}});
  EXPECT_EQ(sale(older)["settle_state"], 0);
  EXPECT_EQ(sale(newer)["unsettle_money"], 5000);
  invariants();
}

TEST_F(SettlementTest, ChargeOffsMustBalanceAndSettleBothSides) {
  // A type 101 charge-off sets the refund (source) against older (target), and actual_money must
  // equal what each side settles.
  auto doc = [&](json source, json target, json amount) {
    return json{{"biz_type", 1},
                {"biz_id", customer},
                {"settle_type", 101},
                {"orders_date", f.clock.now},
                {"actual_money", amount},
                {"orders_list", json::array({line(refund, source, "sales-refund"),
                                             line(older, target, "sales")})}};
  };
  // The first three are refused for imbalance: the sides differ, or the amount is 0 or 2000
  // against 3000 on each side. The fourth balances at 4000 but exceeds the refund's 3000 open.
  // Messages are compared as prefixes.
  const std::pair<json, const char*> refused[] = {
      {doc(3000, 5000, 3000), "核销金额两边不平衡，请自动平衡对冲金额后再提交"},
      {doc(3000, 3000, 0), "核销金额两边不平衡，请自动平衡对冲金额后再提交"},
      {doc(3000, 3000, 2000), "核销金额两边不平衡，请自动平衡对冲金额后再提交"},
      {doc(4000, 4000, 4000), "结算金额超出待结金额："},
  };
  for (const auto& [body, message] : refused) {
    auto answer =
        call("finance/chargeoff/createOrders", {{"data", {{"ordersId", ""}, {"data", body}}}});
    EXPECT_EQ(answer["message"].get<std::string>().rfind(message, 0), 0u) << answer.dump();
  }
  auto targetOnly = doc(0, 3000, 3000);
  targetOnly["orders_list"].erase(0);
  EXPECT_EQ(
      call("finance/chargeoff/createOrders", {{"ordersId", ""}, {"data", targetOnly}})["message"],
      "待冲销订单不能为空");
  // None of the refusals wrote a document.
  EXPECT_EQ(count("settle_orders"), 0);
  // The form's wrapped shape and the flat one are both read.
  std::string id = ok("finance/chargeoff/createOrders",
                      {{"data", {{"ordersId", ""}, {"data", doc(3000, 3000, 3000)}}}});
  ok("finance/chargeoff/approvedOrders", {{"ordersId", id}});
  // The refund is fully settled. Older takes 3000 as charge-off and keeps 7000 open, so its state
  // is 1.
  EXPECT_EQ(ok("sales/refund/getOrders", {{"ordersId", refund}})["settle_state"], 9);
  EXPECT_EQ(sale(older)["settle_chargeoff_money"], 3000);
  EXPECT_EQ(sale(older)["settle_state"], 1);
  auto records = ok("finance/settle/listOrders", {{"ordersIds", sale(older)["settle_orders_ids"]}});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["orders_list"][1]["chargeoff_money"], 3000);
  EXPECT_EQ(account("10")["balance"], 0) << "a charge-off moves no money";
  // A flat document with every amount at 0 is refused.
  auto flat = doc(0, 0, 0);
  EXPECT_NE(call("finance/chargeoff/createOrders", {{"ordersId", ""}, {"data", flat}})["code"], 0);
  invariants();
  // The void puts the refund's 3000 back as open.
  ok("finance/chargeoff/deleteOrders", {{"ordersId", id}});
  EXPECT_EQ(ok("sales/refund/getOrders", {{"ordersId", refund}})["settle_state"], 0);
  invariants();
}

// Each bad document is refused with its reason and writes nothing.
TEST_F(SettlementTest, BadDocumentsAreRefusedAndWriteNothing) {
  // Saved unapproved and then voided, so it exists but is dead.
  auto voided = order("sales/orders", 5000, -1, false);
  ok("sales/orders/deleteOrders", {{"ordersId", voided}});
  auto pending = order("sales/orders", 5000, -1, false);
  // The lambda runs at once, so its connection is released before the dispatcher calls start.
  auto otherCustomer = [&] {
    auto conn = f.db.acquire();
    return party(*conn, "store", "KH000002", "隔壁");
  }();
  {
    auto conn = f.db.acquire();
    // Account 11 is disabled. The foreign order belongs to another company but names this
    // customer, so only the company check can refuse it.
    conn->execute("UPDATE account SET state = 0 WHERE company_id = ? AND code = '11'", {shop});
    conn->execute(
        "INSERT INTO orders (_id, company_id, orders_type, orders_no, orders_date, state, "
        "store_id, orders_total_money, create_time, update_time) VALUES ('foreign', 'elsewhere', "
        "'sales', 'XS1', 0, 1, ?, 100000, 0, 0)",
        {customer});
  }
  struct Bad {
    const char* why;
    json doc;
    const char* message;
  };
  // The line names older while the document names another customer.
  auto onOther = receipt(10, {line(older, 10000)}, 10000);
  onOther["biz_id"] = otherCustomer;
  // Expected messages are prefixes, so a message that appends an id or number still matches.
  // 10000.1 exceeds older's open amount by a fraction of a fen. In sums disagree, the line's 10000
  // differs from 9000 + 500. Type 20 is sent to the receipt form, where its type does not belong.
  const Bad bad[] = {
      {"order of another customer", onOther, "订单不存在或不属于该业务方："},
      {"order of another company", receipt(10, {line("foreign", 1000)}, 1000),
       "订单不存在或不属于该业务方：foreign"},
      {"voided order", receipt(10, {line(voided, 1000)}, 1000), "订单不存在或不属于该业务方："},
      {"order not approved", receipt(10, {line(pending, 1000)}, 1000), "订单未审核或已结清："},
      {"refund in a sales receipt", receipt(10, {line(refund, 1000)}, 1000),
       "订单不存在或不属于该业务方："},
      {"beyond the open amount", receipt(10, {line(older, 10000.1)}, 10000.1),
       "结算金额超出待结金额："},
      {"zero line", receipt(10, {line(older, 0), line(newer, 100)}, 100), "结算金额超出待结金额："},
      {"order twice", receipt(10, {line(older, 100), line(older, 100)}, 200), "订单重复："},
      {"sums disagree", receipt(10, {line(older, 10000)}, 9000, 500),
       "单据金额合计有误，请刷新后重试"},
      {"negative discount", receipt(10, {line(older, 9000)}, 10000, -1000), "优惠金额不能为负数"},
      {"no lines", receipt(10, json::array(), 100), "待结算订单不能为空"},
      {"advance with a discount", receipt(30, json::array(), 100, 10),
       "预收/预付款不能有订单和优惠"},
      {"empty advance", receipt(30, json::array(), 0), "金额必须大于0"},
      {"disabled account", receipt(10, {line(older, 100)}, 100, 0, "11"), "结算账户已停用"},
      {"unknown account", receipt(10, {line(older, 100)}, 100, 0, "77"), "结算账户不存在"},
      {"payment type in a receipt form", receipt(20, {line(purchase, 100)}, 100), "结算类型错误"},
      {"malformed amount", receipt(10, {line(older, "ten")}, 100), "参数格式错误: settle_money"},
  };
  for (const auto& b : bad) {
    auto answer = call("finance/receipt/createOrders", {{"ordersId", ""}, {"data", b.doc}});
    EXPECT_NE(answer["code"], 0) << b.why;
    EXPECT_EQ(answer["message"].get<std::string>().rfind(b.message, 0), 0u)
        << b.why << ": " << answer.dump();
  }
  // None of the refusals wrote a document or a line.
  EXPECT_EQ(count("settle_orders"), 0);
  EXPECT_EQ(count("settle_line"), 0);
  // A refused document must not use up a number in the document numbering sequence.
  EXPECT_EQ(ok("system/setting/listBillNoSet", {})["data"][4]["sequence"], 0) << "no number used";
  // A receipt whose account is disabled after it was made is refused on approval.
  std::string id = create(receipt(10, {line(older, 100)}, 100, 0, "12"))["data"];
  {
    auto conn = f.db.acquire();
    conn->execute("UPDATE account SET state = 0 WHERE company_id = ? AND code = '12'", {shop});
  }
  EXPECT_EQ(call("finance/receipt/approvedOrders", {{"ordersId", id}})["message"],
            "结算账户已停用");
  EXPECT_EQ(sale(older)["settle_state"], 0);
  invariants();
}

// Negative open amounts (an order lowered after payment) and the discount split.
TEST_F(SettlementTest, TheDiscountFallsOnTheLastPositiveLinesAndNegativeLinesTakeCash) {
  // Newer is paid in full, then its total drops to 60 (as an edit by an earlier rule might have
  // left it): it is open −20, and the next receipt takes that back.
  approved(receipt(10, {line(newer, 8000)}, 8000));
  {
    auto conn = f.db.acquire();
    // The stored value is in tenths, so 60000 is 6000 fen. With 8000 paid, newer is open −2000.
    conn->execute("UPDATE orders SET orders_total_money = 60000 WHERE _id = ?", {newer});
    conn->execute("UPDATE orders SET settle_state = 1 WHERE _id = ?", {newer});
    // Written around the engines.
    finance::rebuildArrears(*conn, shop);
    reports::rebuildSalesFacts(*conn, shop);
  }
  // The lines are −2000 and 10000, a net of 8000, which equals 7000 cash plus 1000 discount. The
  // discount lands on older, the last positive line, while newer's negative line takes cash.
  auto id = approved(receipt(10, {line(newer, -2000), line(older, 10000)}, 7000, 1000));
  auto doc = ok("finance/receipt/getOrders", {{"ordersId", id}});
  EXPECT_EQ(doc["orders_list"][0]["discount_money"], 0);
  EXPECT_EQ(doc["orders_list"][1]["discount_money"], 1000);
  // 8000 − 2000 = 6000 matches newer's new total, so newer is closed. The account's receipts are
  // 8000 + 7000 = 15000.
  EXPECT_EQ(sale(newer)["settle_money"], 6000);
  EXPECT_EQ(sale(newer)["settle_state"], 9);
  EXPECT_EQ(sale(older)["settle_money"], 9000);
  EXPECT_EQ(sale(older)["settle_discount_money"], 1000);
  EXPECT_EQ(account("10")["receipt_amount"], 15000);
  invariants();
}

TEST_F(SettlementTest, PaymentsSettlePurchasesAndCompleteAStockedOne) {
  // A type 20 payment from account 13 settles the purchase, but the document state stays 1 until
  // stock arrives.
  auto id = approved(receipt(20, {line(purchase, 20000, "purchase")}, 20000, 0, "13"));
  auto doc = [&] { return ok("purchase/orders/getOrders", {{"ordersId", purchase}}); };
  EXPECT_EQ(doc()["settle_state"], 9);
  EXPECT_EQ(doc()["state"], 1) << "settled, not yet received";
  EXPECT_EQ(account("13")["payment_amount"], 20000);
  EXPECT_EQ(account("13")["balance"], -20000);
  // queryOne takes the company's first warehouse.
  std::string warehouse = [&] {
    auto conn = f.db.acquire();
    return conn->queryOne("SELECT _id FROM warehouse WHERE company_id = ?", {shop})->text("_id");
  }();
  ok("purchase/orders/applyStockOrders", {{"ordersId", purchase}, {"warehouseId", warehouse}});
  EXPECT_EQ(doc()["state"], 3) << "received and settled";
  // Voiding the payment moves state from 3 back to 2, and a new payment returns it to 3.
  ok("finance/payment/deleteOrders", {{"ordersId", id}});
  EXPECT_EQ(doc()["state"], 2) << "no longer settled";
  approved(receipt(20, {line(purchase, 20000, "purchase")}, 20000, 0, "13"));
  EXPECT_EQ(doc()["state"], 3) << "settled again";
  invariants();
}

// The print view names the party's arrears before the document (over what was approved before
// it, or everything approved while it waits) and after it, however many documents came later.
TEST_F(SettlementTest, ThePrintViewShowsThePartysArrearsBeforeAndAfterTheDocument) {
  // Each approval moves the clock 1000 ms ahead, so the approved documents follow one another in
  // time.
  auto later = [&](const json& doc) {
    f.clock.now += 1000;
    return approved(doc);
  };
  // Owed by the customer: 100 + 80 − 30 = 150; to the supplier: 200.
  auto cash = later(receipt(10, {line(older, 10000)}, 9000, 1000));
  auto advance = later(receipt(30, json::array(), 2000));
  auto paidBack = later(receipt(11, {line(refund, 3000, "sales-refund")}, 3000));
  std::string pending = create(receipt(10, {line(newer, 1000)}, 1000))["data"];
  auto purchasePaid = later(receipt(20, {line(purchase, 15000, "purchase")}, 15000));
  // Worked values: receipt 15000 → 15000 − 10000 = 5000; advance 5000 → 3000; refund paid back by
  // type 11, 3000 → 6000; pending receipt, measured against everything approved, 6000 → 6000 −
  // 1000 = 5000; supplier 20000 → 20000 − 15000 = 5000.
  const struct {
    const char* family;
    std::string id;
    int64_t prev, total;
  } cases[] = {{"receipt", cash, 15000, 5000},
               {"receipt", advance, 5000, 3000},
               {"payment", paidBack, 3000, 6000},
               {"receipt", pending, 6000, 5000},
               {"payment", purchasePaid, 20000, 5000}};
  for (const auto& c : cases) {
    auto view = ok(std::string("finance/") + c.family + "/getOrdersView",
                   {{"ordersId", c.id}, {"vtype", "print"}, {"vtplId", "d241x140mm"}});
    EXPECT_EQ(view["orders"]["prev_unsettle_money"], c.prev) << c.id;
    EXPECT_EQ(view["orders"]["total_unsettle_money"], c.total) << c.id;
  }
  // With no vtype, the view gives the document with its company and party. approved_uname names
  // the default caller that approved it.
  auto view = ok("finance/receipt/getOrdersView", {{"ordersId", cash}});
  EXPECT_EQ(view["company"]["name"], "Shop");
  EXPECT_EQ(view["bizInfo"]["name"], "好客超市");
  EXPECT_EQ(view["bizInfo"]["code"], "KH000001");
  EXPECT_EQ(view["orders"]["orders_total_money"], 10000);
  EXPECT_EQ(view["orders"]["actual_money"], 9000);
  EXPECT_EQ(view["orders"]["approved_uname"], "Owner");
  EXPECT_EQ(view["orders"]["orders_list"].size(), 1u);
  EXPECT_EQ(view["themeSet"], json::object());

  // This member holds only the print right, so only their own documents are visible. The cashier
  // lacks the print right.
  auto printerToken = f.memberToken(shop, "printer", "Printer", {"receipt-orders-print"});
  EXPECT_EQ(call("finance/receipt/getOrdersView", {{"ordersId", cash}}, cashierToken)["code"], 403)
      << "printing needs its own right";
  EXPECT_EQ(call("finance/receipt/getOrdersView", {{"ordersId", cash}}, printerToken)["message"],
            "单据不存在")
      << "without query-orders-all a member prints only their own documents";
  // A receipt looked up through the payment folder reads as missing.
  EXPECT_EQ(call("finance/payment/getOrdersView", {{"ordersId", cash}})["message"], "单据不存在");
  EXPECT_NE(call("finance/chargeoff/getOrdersView", {{"ordersId", cash}})["code"], 0)
      << "charge-offs have no print view";
  invariants();
}

TEST_F(SettlementTest, RightsAreCheckedOnTheServer) {
  // The picker sees the receipt because it holds query-orders-all, but it may not void a document
  // made by someone else.
  std::string id = create(receipt(10, {line(older, 1000)}, 1000), cashierToken)["data"];
  EXPECT_EQ(call("finance/receipt/listOrders", {}, pickerToken)["data"]["total"], 1);
  EXPECT_EQ(call("finance/receipt/deleteOrders", {{"ordersId", id}}, pickerToken)["code"], 403)
      << "not the maker, no delete right";
  ok("finance/receipt/approvedOrders", {{"ordersId", id}}, approverToken);
  // Once the document is approved, even its maker gets 403 on a void.
  EXPECT_EQ(call("finance/receipt/deleteOrders", {{"ordersId", id}}, cashierToken)["code"], 403)
      << "the maker voids only while pending";
  EXPECT_EQ(call("finance/payment/createOrders",
                 {{"ordersId", ""}, {"data", receipt(20, {line(purchase, 100)}, 100)}},
                 approverToken)["code"],
            403);
  // Neither member holds a right to the statistics, through either folder.
  EXPECT_EQ(call("finance/settle/listStoreSettleStats", {}, approverToken)["code"], 403);
  EXPECT_EQ(call("finance/report/listSupplierSettleStats", {}, cashierToken)["code"], 403);
  // The settlement picker lists a customer's open orders to whoever may make the receipt,
  // oldest first; without that mode the same member reads no sales.
  auto open = call("sales/orders/listOrders",
                   {{"viewMode", "settle"}, {"settleState", "unsettle"}, {"storeId", customer}},
                   pickerToken);
  ASSERT_EQ(open["code"], 0) << open.dump();
  ASSERT_EQ(open["data"]["total"], 2);
  EXPECT_EQ(open["data"]["data"][0]["_id"], older);
  EXPECT_EQ(open["data"]["data"][0]["unsettle_money"], 9000);
  EXPECT_EQ(call("sales/orders/listOrders", {{"storeId", customer}}, pickerToken)["code"], 403);
  EXPECT_EQ(call("purchase/orders/listOrders", {{"viewMode", "settle"}}, pickerToken)["code"], 403);
}

TEST_F(SettlementTest, ListsAndEmbeddedRecordsAnswerEveryRow) {
  std::vector<std::string> ids;
  // Twelve receipts of 100 each. Page 2 at size 10 holds the last 2.
  for (int i = 0; i < 12; ++i) ids.push_back(approved(receipt(10, {line(older, 100)}, 100)));
  auto page = ok("finance/receipt/listOrders", {{"pageNo", 2}, {"pageSize", 10}});
  EXPECT_EQ(page["total"], 12);
  EXPECT_EQ(page["data"].size(), 2u);
  auto records =
      ok("finance/settle/listOrders",
         {{"pageNo", 1}, {"pageSize", 10}, {"ordersIds", sale(older)["settle_orders_ids"]}});
  // The embedded records ignore pageSize 10 and return all 12.
  EXPECT_EQ(records.size(), 12u) << "no silent cap at 10";
  EXPECT_EQ(ok("finance/receipt/listOrders", {{"keyword", "SK20270115001"}})["total"], 1);
  // No advances exist, so filtering on type 30 finds nothing.
  EXPECT_EQ(
      ok("finance/receipt/listOrders", {{"state", json::array({1})}, {"settleType", 30}})["total"],
      0);
  auto file = ok("finance/receipt/exportOrders", {{"ordersId", json::array({ids[0], ids[1]})}});
  EXPECT_EQ(file["fileName"], "收款单.xlsx");
  auto report = ok("finance/settle/listStoreSettleStats", {{"pageSize", 1}});
  ASSERT_EQ(report["data"].size(), 1u);
  // 12 × 100 = 1200 settled for the single customer row.
  EXPECT_EQ(report["data"][0]["net_settled_amount"], 1200);
  invariants();
}

// The notes' report example: begin, should, settled and open over a period.
TEST_F(SettlementTest, TheReportSplitsArrearsAtThePeriodStart) {
  approved(receipt(10, {line(older, 10000)}, 9000, 1000));  // today
  approved(receipt(30, json::array(), 2000));               // advance, today
  auto row = ok("finance/settle/listStoreSettleStats",
                {{"startDay", "2027-01-14"}, {"endDay", "2027-01-15"}})["data"][0];
  // Before the 14th: sales 100 (12th) − refund 30 (13th) = 70. In it: sales 80 (14th).
  EXPECT_EQ(row["begin_amount"], 7000);
  // Only newer falls in the period. Actual is 9000 + 2000 advance = 11000, settled is 11000 + 1000
  // discount = 12000, and open is 7000 + 8000 − 12000 = 3000.
  EXPECT_EQ(row["net_should_amount"], 8000);
  EXPECT_EQ(row["net_actual_amount"], 11000);
  EXPECT_EQ(row["net_discount_amount"], 1000);
  EXPECT_EQ(row["net_settled_amount"], 12000);
  EXPECT_EQ(row["net_unsettle_amount"], 3000);
  invariants();
}

// What the report should say for [start, end), summed straight from every document.
std::map<std::string, std::vector<int64_t>> reportFromDocuments(store::Connection& conn,
                                                                const std::string& company,
                                                                bool customers, int64_t start,
                                                                int64_t end) {
  // Each party's row holds four sums in tenths, created at zero on first use.
  std::map<std::string, std::vector<int64_t>> out;  // begin, should, actual, discount
  auto add = [&](const std::string& party, int64_t date, int64_t should, int64_t actual,
                 int64_t discount) {
    // end is exclusive. Anything dated before start folds into the opening balance as should −
    // actual − discount.
    if (date >= end) return;
    auto& f = out.try_emplace(party, std::vector<int64_t>(4, 0)).first->second;
    if (date < start) {
      f[0] += should - actual - discount;
    } else {
      f[1] += should;
      f[2] += actual;
      f[3] += discount;
    }
  };
  const char* trade = customers ? "sales" : "purchase";
  // Trade totals count as should and refunds as negative should.
  for (const auto& o : conn.query(std::string("SELECT orders_type, orders_date, "
                                              "orders_total_money, ") +
                                      (customers ? "store_id" : "supplier_id") +
                                      " AS party FROM orders WHERE company_id = ? AND void = 0 "
                                      "AND state >= 1 AND orders_type IN (?, ?)",
                                  {company, std::string(trade), std::string(trade) + "-refund"}))
    add(o.text("party"), o.integer("orders_date"),
        (o.text("orders_type") == trade ? 1 : -1) * o.integer("orders_total_money"), 0, 0);
  // The document types read per side are the plain settlement, the advance and the one that pays
  // back a refund. Charge-offs move no money and are not read.
  int64_t in = customers ? 10 : 20, advance = customers ? 30 : 40, back = customers ? 11 : 21;
  for (const auto& m : conn.query(
           "SELECT settle_type, biz_id, orders_date, actual_money, discount_money FROM "
           "settle_orders WHERE company_id = ? AND void = 0 AND state >= 1 AND orders_type IN "
           "('receipt', 'payment') AND settle_type IN (?, ?, ?)",
           {company, in, advance, back})) {
    // Money paid back on a refund is negative actual. An advance's discount is ignored. For
    // example, a 9000 + 1000 receipt dated before start lowers the opening balance by 10000.
    int sign = m.integer("settle_type") == back ? -1 : 1;
    add(m.text("biz_id"), m.integer("orders_date"), 0, sign * m.integer("actual_money"),
        m.integer("settle_type") == advance ? 0 : sign * m.integer("discount_money"));
  }
  return out;
}

// Whole months come from running totals, the edges from the documents: over documents across
// several months, approved, edited and voided, every period agrees with the documents' sums.
TEST_F(SettlementTest, TheReportAgreesWithTheDocumentsWhereverThePeriodStartsAndEnds) {
  std::vector<std::string> sales;
  for (int days : {-75, -46, -31, -17, -1, 20}) sales.push_back(order("sales/orders", 9000, days));
  order("sales/refund", 2500, -40);
  auto bought = order("purchase/orders", 7000, -60);
  // Overrides the document date so that receipts and advances land in earlier months.
  auto dated = [&](json doc, int days) {
    doc["orders_date"] = f.clock.now + days * kDay;
    return doc;
  };
  approved(dated(receipt(10, {line(sales[0], 9000)}, 8000, 1000), -70));
  approved(dated(receipt(30, json::array(), 4000), -50));
  approved(dated(receipt(20, {line(bought, 5000, "purchase")}, 4500, 500, "10"), -33));
  // Approved and then voided, so it must vanish from every period.
  auto voided = approved(dated(receipt(10, {line(sales[2], 3000)}, 3000), -20));
  ok("finance/receipt/deleteOrders", {{"ordersId", voided}});
  // An approved order edited to another total, another voided.
  ok("sales/orders/saveOrders", {{"ordersId", sales[3]},
                                 {"data",
                                  {{"store_id", customer},
                                   {"orders_goods", json::array({{{"goods_id", goodsId},
                                                                  {"goods_unit", "瓶"},
                                                                  {"goods_cnt", 2},
                                                                  {"goods_price", 6000}}})}}}});
  ok("sales/orders/deleteOrders", {{"ordersId", sales[4]}});

  // An empty day leaves that end of the period open. The pairs cut across month edges, whole
  // months and a single day.
  const std::pair<const char*, const char*> periods[] = {
      {"", ""},
      {"2026-11-01", "2026-12-31"},
      {"2026-11-03", "2027-01-28"},
      {"2026-10-20", "2026-12-05"},
      {"2026-12-16", ""},
      {"", "2026-11-14"},
      {"2027-01-15", "2027-01-15"},
      {"2026-12-31", "2027-01-01"},
  };
  auto conn = f.db.acquire();
  for (bool customers : {true, false})
    for (const auto& [startDay, endDay] : periods) {
      // *startDay is false only for an empty string. The end day is inclusive, so end is the start
      // of the following day.
      int64_t start = *startDay ? actions::companyDayStart(startDay) : INT64_MIN;
      int64_t end = *endDay ? actions::companyDayStart(endDay) + kDay : INT64_MAX;
      auto expected = reportFromDocuments(*conn, shop, customers, start, end);
      // Parties whose four sums are all zero are dropped, so the exact map comparison requires the
      // report to omit them too.
      std::erase_if(expected,
                    [](const auto& kv) { return kv.second == std::vector<int64_t>(4, 0); });
      auto rows = ok(customers ? "finance/settle/listStoreSettleStats"
                               : "finance/settle/listSupplierSettleStats",
                     {{"startDay", startDay}, {"endDay", endDay}})["data"];
      std::map<std::string, std::vector<int64_t>> reported;
      for (const auto& r : rows)
        reported[r["biz_id"]] = {
            fixture::tenths(r["begin_amount"]), fixture::tenths(r["net_should_amount"]),
            fixture::tenths(r["net_actual_amount"]), fixture::tenths(r["net_discount_amount"])};
      EXPECT_EQ(reported, expected) << startDay << " to " << endDay;
    }
  invariants();
}

// Two receipts of 80 approved at once on an order open 100: one wins, the order stays open 20.
TEST_F(SettlementTest, ConcurrentApprovalsNeverOverSettleAnOrder) {
  // Each round uses a fresh order of 10000. Two receipts of 8000 cannot both fit, since 16000 >
  // 10000.
  for (int round = 0; round < 3; ++round) {
    auto target = order("sales/orders", 10000, -1);
    std::string a = create(receipt(10, {line(target, 8000)}, 8000))["data"];
    std::string b = create(receipt(10, {line(target, 8000)}, 8000))["data"];
    // Each thread writes only its own element, and both threads are joined before anything reads
    // the answers.
    json answers[2];
    std::thread first([&] {
      answers[0] = call("finance/receipt/approvedOrders", {{"ordersId", a}});
    });
    std::thread second([&] {
      answers[1] = call("finance/receipt/approvedOrders", {{"ordersId", b}});
    });
    first.join();
    second.join();
    // Exactly one approval succeeds, and the order keeps 10000 − 8000 = 2000 open.
    EXPECT_EQ((answers[0]["code"] == 0) + (answers[1]["code"] == 0), 1)
        << answers[0].dump() << answers[1].dump();
    EXPECT_EQ(sale(target)["unsettle_money"], 2000);
  }
  invariants();
}

// Every action that books or reverses account movements takes the company's ledger turn: on
// PostgreSQL concurrent receipt approvals collided on the movements' sequence and, under load,
// some ran out of retries and answered "服务器繁忙".
TEST_F(SettlementTest, ActionsBookingAccountMovementsQueueForTheLedgerTurn) {
  std::vector<std::string> names = {
      "finance/account/modifyAccountBalance", "finance/dailyacc/approvedOrders",
      "finance/dailyacc/deleteOrders",        "finance/transfer/approvedOrders",
      "finance/transfer/deleteOrders",        "finance/chargeoff/approvedOrders",
      "finance/chargeoff/deleteOrders"};
  // Six receipt and payment actions join the seven listed above, making thirteen in all.
  for (const char* family : {"receipt", "payment"})
    for (const char* act : {"approvedOrders", "deleteOrders", "chargeOffOrders"})
      names.push_back(std::string("finance/") + family + "/" + act);
  for (const auto& name : names) {
    const auto* spec = tables.functions["pelor-app"].find(name);
    ASSERT_NE(spec, nullptr) << name;
    // Each action must list the ledger turn exactly once among its counters.
    EXPECT_EQ(std::count(spec->counters.begin(), spec->counters.end(), finance::ledgerTurn()), 1)
        << name;
  }
}

}  // namespace
