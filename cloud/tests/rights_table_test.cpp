// Who may act on which business record, against the real server: for each business action, a
// member's codes, the record's maker (own or another's) and its warehouses decide between
// allowed and refused. Acting on a record applies the rule of reading it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>

#include "company_server.h"

namespace {

using nlohmann::json;
using namespace pelor;

// Fixture that adds a second warehouse, a set of members with chosen codes, and customers made by
// different members, so that each case below changes only one factor.
class RightsTable : public fixture::CompanyServer {
 protected:
  // w1 is the base fixture's warehouse and w2 is added here. mine is a customer made by the clerk,
  // theirs one made by the owner, and supplier is a supplier row of the same company.
  std::string w1, w2, mine, theirs, supplier;
  // Members by profile: a clerk who sees only their own documents and customers and uses
  // warehouse 2; the same clerk seeing everything; an approver of warehouse 2 who sees every
  // document; a member without any code.
  std::string clerk, clerkMid, seesAll, approverW2, nobody;

  // The base SetUp must run first because it provides db, company, warehouse, owner and goods,
  // which everything below uses.
  void SetUp() override {
    CompanyServer::SetUp();
    auto conn = db->acquire();
    auto now = clock.nowMs();
    w1 = warehouse;
    // A random suffix gives the second warehouse a fresh id on every run. Its code and name are
    // fixed.
    w2 = "w2" + crypto::randomHex(11);
    conn->execute(
        "INSERT INTO warehouse (_id, company_id, code, name, state, create_time, update_time) "
        "VALUES (?, ?, 'CK2', '二号仓库', 1, ?, ?)",
        {w2, company, now, now});
    // These are the clerk's working codes. None of them is "query-orders-all" or
    // "query-store-all", so the clerk reads only their own documents and customers. The last code
    // grants warehouse w2 only.
    const std::vector<std::string> working = {"sales-orders-create",
                                              "sales-orders-query",
                                              "sales-orders-approve",
                                              "sales-orders-delete",
                                              "sales-orders-cancel",
                                              "sales-orders-outstock",
                                              "stock-out",
                                              "stock-into",
                                              "stock-orders",
                                              "stock-orders-delete",
                                              "receipt-orders-create",
                                              "stock-transfer-approve",
                                              "stock-transfer-query",
                                              "wh-" + w2};
    // member returns the token passed to call, and through the pointer gives the member id that
    // the clerk's customer below is stamped with. It must run before `mine` is created.
    clerk = member("clerk", working, &clerkMid);
    auto all = working;
    // seesAll holds the clerk's codes plus the three widening ones, so a case that flips from
    // refused to "ok" shows that one of these is what decides.
    all.insert(all.end(), {"query-orders-all", "query-store-all", "all-wh"});
    seesAll = member("all", all);
    // The approver holds a right on w2 but not on w1. The transfer and stock-in cases that use w1
    // rely on this gap.
    approverW2 = member("approver", {"stock-transfer-approve", "stock-transfer-query",
                                     "stock-orders-approve", "query-orders-all", "wh-" + w2});
    // With an empty code list this member can only get what needs no code, which is what the list
    // test checks.
    nobody = member("nobody", {});
    // Each customer is a store row whose create_mid records its maker. The code is "C" plus random
    // hex, so repeated SetUps do not share codes.
    auto customer = [&](const std::string& name, const std::string& mid) {
      auto id = std::string("p") + crypto::randomHex(11);
      conn->execute(
          "INSERT INTO store (_id, company_id, code, name, create_mid, create_time, update_time) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {id, company, "C" + crypto::randomHex(3), name, mid, now, now});
      return id;
    };
    // The clerk's own customer is readable by the clerk, so a sale for it is refused only because
    // of the document's maker.
    mine = customer("店甲", clerkMid);
    // This customer is made by the owner, so the clerk without "query-store-all" may not read it.
    theirs = customer("店乙", ownerMid);
    supplier = std::string("s") + crypto::randomHex(11);
    conn->execute(
        "INSERT INTO supplier (_id, company_id, code, name, create_time, update_time) VALUES (?, "
        "?, 'G1', '厂丙', ?, ?)",
        {supplier, company, now, now});
  }

  // Runs an action that must succeed. A nonzero code is recorded as a test failure but still
  // returns "", so the case goes on and fails on its own expectation.
  std::string made(const std::string& action, const json& data, const std::string& token) {
    auto answer = call(action, data, token);
    EXPECT_EQ(answer["code"], 0) << action << ": " << answer.dump();
    // Actions that answer a new record's id put it in data as a string. Any other data yields "".
    return answer["data"].is_string() ? answer["data"].get<std::string>() : "";
  }
  // The sale has one line of 2 bottles at 500, so its total is 2 × 500 = 1000. That is the figure
  // settled in full by the receipt case.
  json sale(const std::string& customer) {
    return {
        {"store_id", customer},
        {"orders_goods",
         {{{"goods_id", goods}, {"goods_unit", "瓶"}, {"goods_cnt", 2}, {"goods_price", 500}}}}};
  }
  // A sale made by `token` for `customer`, taken to `state` (0, 1 approved, 2 out of stock).
  std::string order(const std::string& token, const std::string& customer, int state) {
    auto data = sale(customer);
    data["remark"] = crypto::randomHex(4);  // never a repeat of another save
    // An empty ordersId makes the save create a new document, and its id is returned.
    auto id = made("sales/orders/saveOrders", {{"ordersId", ""}, {"data", data}}, token);
    // Later steps are taken by the owner, so a document made by the clerk can still be advanced to
    // the wanted state.
    if (state >= 1) made("sales/orders/approvedOrders", {{"ordersId", id}}, owner);
    if (state >= 2)
      made("sales/orders/applyStockOrders", {{"ordersId", id}, {"warehouseId", w1}}, owner);
    return id;
  }
  // Read through the owner, who can see every order, this answers the id of the order's first
  // goods line.
  std::string lineOf(const std::string& orderId) {
    return call("sales/orders/getOrders", {{"ordersId", orderId}},
                owner)["data"]["orders_goods"][0]["line_id"];
  }
  // The transfer always runs from w1 into w2. At state 1 it is approved and at state 2 processed,
  // always by the owner.
  std::string transfer(int state) {
    auto id = made("stock/transfer/saveOrders",
                   {{"ordersId", ""},
                    {"data",
                     {{"out_warehouse_id", w1},
                      {"into_warehouse_id", w2},
                      {"orders_goods", {{{"goods_id", goods}, {"goods_cnt", 1}}}}}}},
                   owner);
    if (state >= 1) made("stock/transfer/approvedOrders", {{"ordersId", id}}, owner);
    if (state >= 2) made("stock/transfer/processOrders", {{"ordersId", id}}, owner);
    return id;
  }
  // Stocks one bottle into `into` for `token`. The random remark keeps each save distinct.
  std::string stockIn(const std::string& into, const std::string& token) {
    return made(
        "stock/orders/intoOrders",
        {{"data",
          {{"stk_type", 9},
           {"warehouse_id", into},
           {"remark", crypto::randomHex(4)},
           {"orders_goods", {{{"goods_id", goods}, {"goods_unit", "瓶"}, {"goods_cnt", 1}}}}}}},
        token);
  }
};

// What a call answered, as the table reads it: "ok", an HTTP or permission code, or the message.
std::string outcome(const json& answer) {
  // A code of 0 is the only success.
  if (answer["code"] == 0) return "ok";
  if (answer["code"] == 403 || answer["code"].is_number())
    return std::to_string(answer["code"].get<int>());
  // When code is not a number, the message is used, or if that is absent, the code's JSON text.
  return answer.value("message", answer["code"].dump());
}

TEST_F(RightsTable, ActingOnARecordNeedsTheRightToReadIt) {
  // Expected answer when the caller may not read the record. The same answer for acting shows that
  // acting goes through the read rule.
  const std::string kMissing = "单据不存在";
  // Each act builds its own fresh records when run, so cases do not share state or depend on
  // order.
  struct Case {
    const char* what;
    const std::string& who;
    std::function<json()> act;
    std::string expected;
  };
  const Case cases[] = {
      // Trade documents: another member's document is not there for a clerk without
      // "query-orders-all", whatever the action; their own is.
      {"read another's sale", clerk,
       [&] {
         // Made by the owner but for the clerk's own customer, so only the maker differs from the
         // allowed "approve own sale" case.
         return call("sales/orders/getOrders", {{"ordersId", order(owner, mine, 0)}}, clerk);
       },
       kMissing},
      {"approve another's sale", clerk,
       [&] {
         return call("sales/orders/approvedOrders", {{"ordersId", order(owner, mine, 0)}}, clerk);
       },
       kMissing},
      {"approve another's sale, seeing all", seesAll,
       [&] {
         return call("sales/orders/approvedOrders", {{"ordersId", order(owner, mine, 0)}}, seesAll);
       },
       "ok"},
      {"approve own sale", clerk,
       [&] {
         return call("sales/orders/approvedOrders", {{"ordersId", order(clerk, mine, 0)}}, clerk);
       },
       "ok"},
      {"void another's sale", clerk,
       [&] {
         return call("sales/orders/deleteOrders", {{"ordersId", order(owner, mine, 0)}}, clerk);
       },
       kMissing},
      {"edit another's sale", clerk,
       [&] {
         return call("sales/orders/saveOrders",
                     {{"ordersId", order(owner, mine, 0)}, {"data", sale(mine)}}, clerk);
       },
       kMissing},
      {"update another's delivery", clerk,
       [&] {
         // State 1 (approved) is where delivery details are updated.
         return call("sales/orders/updateOrders",
                     {{"ordersId", order(owner, mine, 1)},
                      {"upDatas", {{{"type", "remark"}, {"remark", "改"}}}}},
                     clerk);
       },
       kMissing},
      {"apply another's sale to stock", clerk,
       [&] {
         // w2 is a warehouse the clerk may use, so the refusal can only come from the document's
         // maker.
         return call("sales/orders/applyStockOrders",
                     {{"ordersId", order(owner, mine, 1)}, {"warehouseId", w2}}, clerk);
       },
       kMissing},
      {"undo another's stock step", clerk,
       [&] {
         // State 2 means the owner has already applied the sale to stock from w1.
         return call("sales/orders/cancelOrders", {{"ordersId", order(owner, mine, 2)}}, clerk);
       },
       kMissing},
      {"stock-out applying another's sale", clerk,
       [&] {
         // The stock-out points at the owner's approved sale by id, type and source line, in a
         // warehouse the clerk holds.
         auto id = order(owner, mine, 1);
         return call("stock/orders/outOrders",
                     {{"data",
                       {{"stk_type", -1},
                        {"warehouse_id", w2},
                        {"rel_orders_id", id},
                        {"rel_orders_type", "sales"},
                        {"orders_goods",
                         {{{"goods_id", goods},
                           {"goods_unit", "瓶"},
                           {"goods_cnt", 1},
                           {"src_line_id", lineOf(id)}}}}}}},
                     clerk);
       },
       kMissing},
      // Customers: a document or receipt is made only for a customer the maker may read.
      {"sale for another's customer", clerk,
       [&] {
         // The document is new, so the refusal here is about the customer, not the maker.
         return call("sales/orders/saveOrders", {{"ordersId", ""}, {"data", sale(theirs)}}, clerk);
       },
       "客户不存在"},
      {"sale for another's customer, seeing all", seesAll,
       [&] {
         return call("sales/orders/saveOrders", {{"ordersId", ""}, {"data", sale(theirs)}},
                     seesAll);
       },
       "ok"},
      {"advance receipt from another's customer", clerk,
       [&] {
         return call("finance/receipt/createOrders",
                     {{"ordersId", ""},
                      {"data",
                       {{"settle_type", 30},
                        {"biz_type", 1},
                        {"biz_id", theirs},
                        {"actual_money", 100},
                        {"account_id", "10"}}}},
                     clerk);
       },
       "客户不存在"},
      {"receipt settling another's sale", clerk,
       [&] {
         // The sale is the owner's, for the clerk's own customer, and approved, so only the
         // settled document is out of the clerk's reach.
         auto id = order(owner, mine, 1);
         // The order number is read through the owner because the clerk's own read would be
         // refused.
         auto no = call("sales/orders/getOrders", {{"ordersId", id}}, owner)["data"]["orders_no"];
         auto answer =
             call("finance/receipt/createOrders",
                  {{"ordersId", ""},
                   {"data",
                    {{"settle_type", 10},
                     {"biz_type", 1},
                     {"biz_id", mine},
                     {"actual_money", 1000},
                     {"account_id", "10"},
                     {"orders_list",
                      {{{"orders_id", id}, {"orders_type", "sales"}, {"settle_money", 1000}}}}}}},
                  clerk);
         // This server message ends with the order number after the colon. It is turned into
         // kMissing so this row compares like the others.
         if (answer.value("message", "") == "单据不存在：" + no.get<std::string>())
           answer["message"] = kMissing;
         return answer;
       },
       kMissing},
      // Stock: a stock document is acted on under its read rule (own, permitted warehouse); a
      // transfer is approved and completed only with the rights on both of its warehouses.
      {"void another's stock-in", clerk,
       [&] {
         // The stock-in goes into w2, which the clerk holds, so it is hidden only because the
         // owner made it.
         return call("stock/orders/deleteOrders", {{"ordersId", stockIn(w2, owner)}}, clerk);
       },
       kMissing},
      {"approve a stock-in of another warehouse", approverW2,
       [&] {
         // w1 is not among the approver's warehouses, so even an approver cannot see this
         // stock-in.
         return call("stock/orders/approvedOrders", {{"ordersId", stockIn(w1, owner)}}, approverW2);
       },
       kMissing},
      {"approve a transfer out of another warehouse", approverW2,
       [&] {
         // The transfer leaves w1, for which the approver has no right, although its target w2 is
         // permitted.
         return call("stock/transfer/approvedOrders", {{"ordersId", transfer(0)}}, approverW2);
       },
       "无该仓库权限"},
      {"complete a transfer out of another warehouse", approverW2,
       [&] {
         // transfer(2) is already approved and processed by the owner, so only the completion step
         // is under test.
         return call("stock/transfer/completeOrders", {{"ordersId", transfer(2)}}, approverW2);
       },
       "无该仓库权限"},
      {"read a transfer naming a permitted warehouse", approverW2,
       [&] {
         // Reading succeeds when just one of the two warehouses is permitted, unlike approving and
         // completing.
         return call("stock/transfer/getOrders", {{"ordersId", transfer(0)}}, approverW2);
       },
       "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.act()), c.expected) << c.what;
}

// Lists answer what their detail reads answer: without "account-query" the account picker
// gets names and codes, not balances or bank numbers; without the supplier page's or the
// payables report's code no supplier's arrears.
TEST_F(RightsTable, ListsKeepTheFiguresOfTheirDetailReads) {
  // figure is the row key under test, and shown says whether the first row must carry it.
  struct Case {
    const char* what;
    std::function<json()> rows;
    const char* figure;
    bool shown;
  } cases[] = {
      {"accounts, no code", [&] { return call("finance/account/listAccount", {}, nobody); },
       "balance", false},
      {"account numbers, no code", [&] { return call("finance/account/listAccount", {}, nobody); },
       "accno", false},
      {"accounts, owner", [&] { return call("finance/account/listAccount", {}, owner); }, "balance",
       true},
      {"supplier arrears, no code",
       [&] {
         // hasAccount asks the supplier list to include arrears.
         return call("supplierv2/index/listSupplier", {{"hasAccount", true}}, nobody);
       },
       "account", false},
      {"supplier arrears, owner",
       [&] {
         return call("supplierv2/index/listSupplier", {{"hasAccount", true}}, owner);
       },
       "account", true},
  };
  for (const auto& c : cases) {
    auto answer = c.rows();
    // ASSERT stops the test here, so a refused list does not lead to indexing an error answer.
    ASSERT_EQ(answer["code"], 0) << c.what << answer.dump();
    const auto& rows = answer["data"]["data"];
    // Only the first row is checked, so each list must have at least one row.
    ASSERT_FALSE(rows.empty()) << c.what;
    EXPECT_EQ(rows[0].contains(c.figure), c.shown) << c.what;
    // Hidden figures drop only those fields; the row itself stays.
    EXPECT_TRUE(rows[0].contains("name")) << c.what << ": the pickers still get the names";
  }
  // The detail read itself refuses a member without codes with 403, which is the rule the stripped
  // list fields mirror.
  EXPECT_EQ(call("finance/account/getAccount", {{"id", "x"}}, nobody)["code"], 403);
}

}  // namespace
