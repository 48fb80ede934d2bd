// Delivery orders, waybills, sender addresses, templates, courier settings and the courier
// authorisation through the dispatcher, against the stand-in courier platform: orders made from
// sales and linked to them, numbers taken once and reprinted, refusals that change nothing,
// secrets never answered, a state that binds only its own company, and who may do what.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "courier/fake_platform.h"
#include "delivery/courier_settings.h"
#include "delivery/deliver_rules.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "stock/stock_engine.h"
#include "stock/warehouses.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Each test gets its own fixture, whose courier service is replaced by a FakePlatform, and two
// companies: `shop`, with an owner and a clerk holding four codes, and `other`, with a stranger as
// its only member.
class DeliveryTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables = buildTables();
  actions::Dispatcher dispatcher{f.db, f.services};
  // Points into the platform that f.services.courier owns, so it stays valid only while that
  // service is not replaced again.
  courier::FakePlatform* platform = nullptr;
  std::string shop, other, ownerToken, clerkToken, strangerToken, warehouse, store, cola;
  // Declared after `shop` and `ownerToken`, so both strings already exist when `area` is built;
  // SetUp assigns their values afterwards.
  fixture::AreaCalls area{dispatcher, tables.functions["pelor-app"], shop, ownerToken};

  // The courier service is swapped before any action runs, so every print and authorisation in
  // these tests reaches the FakePlatform.
  void SetUp() override {
    auto fake = std::make_unique<courier::FakePlatform>();
    platform = fake.get();
    f.services.courier = std::move(fake);
    auto conn = f.db.acquire();
    auto owner = accounts::createUser(*conn, {"owner", "", "", "owner"}, f.clock.now);
    auto clerk = accounts::createUser(*conn, {"clerk", "", "", "clerk"}, f.clock.now);
    auto stranger = accounts::createUser(*conn, {"stranger", "", "", "stranger"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    other = company::createCompany(*conn, "Other", stranger, f.clock.now);
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    // The clerk may create, query and print delivery orders and ship sales, but holds no approve,
    // delete or deploy code; the permission test depends on exactly this set.
    company::addMember(*conn,
                       {shop,
                        clerk,
                        "Clerk",
                        "",
                        {},
                        {"deliver-orders-create", "deliver-orders-query", "sales-orders-deliver",
                         "deliver-orders-print"}},
                       f.clock.now);
    company::addMember(*conn, {other, stranger, "Stranger", "", {}, {}}, f.clock.now);
    // Only `shop` gets the seeded defaults; `other` exists solely to show that one company's ids
    // are invisible from another.
    seedNewCompany(*conn, shop, f.clock.now);
    warehouse = stock::seedDefaultWarehouse(*conn, shop, f.clock.now);
    store = "p-store";
    // The customer is inserted directly with the fixed id "p-store", so sales can name it without
    // going through the store actions.
    conn->execute(
        "INSERT INTO store (_id, company_id, code, name, create_time, update_time) VALUES (?, ?, "
        "'KH000001', '好客超市', ?, ?)",
        {store, shop, f.clock.now, f.clock.now});
    goods::GoodsInput in;
    in.name = "可乐";
    in.unit = "瓶";
    in.units = {{"瓶", 1000}};
    in.skus.push_back({"", {}, "瓶", 1000, {}, "", "", 0});
    cola = goods::writeGoods(*conn, shop, "", in, f.clock.now).id;
    // Tokens are issued only after each user has been added as a member.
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
  // Expects a nonzero code and answers the message; a call that passes is reported as a test
  // failure but still returns its message field.
  std::string refusal(const std::string& action, const json& data, const std::string& token = "") {
    auto answer = call(action, data, token);
    EXPECT_NE(answer["code"], 0) << action << " passed: " << answer.dump();
    return answer["message"];
  }

  // One customer block, reused as a sale's store, as bizInfo and as rec_man; its regions and
  // address are what produce the addressfull text that later tests check.
  static json receiver() {
    return {{"name", "好客超市"},
            {"contact", "王五"},
            {"telephone", "13800000000"},
            {"address", "中山路1号"},
            {"regions", {"广东省", "广州市", "天河区"}},
            {"regioncode", "440106"}};
  }

  // A sale of 3 瓶 of cola, approved and (with `shipped`) out of stock: state 2.
  std::string sale(bool shipped = true) {
    f.clock.now += 1000;  // another sale, not a repeat of the last one
    auto id =
        ok("sales/orders/saveOrders", {{"ordersId", ""},
                                       {"data",
                                        {{"store_id", store},
                                         {"store", receiver()},
                                         {"orders_date", f.clock.now},
                                         {"orders_goods", json::array({{{"goods_id", cola},
                                                                        {"goods_name", "可乐"},
                                                                        {"goods_unit", "瓶"},
                                                                        {"goods_cnt", 3},
                                                                        {"goods_price", 300},
                                                                        {"total_money", 900}}})},
                                         {"goods_total_count", 3},
                                         {"goods_total_money", 900},
                                         {"orders_total_money", 900}}}})
            .get<std::string>();
    // Approval comes before stock-out; with `shipped` false the sale stays approved but not
    // stocked out, which is the case createOrdersByWith refuses.
    ok("sales/orders/approvedOrders", {{"ordersId", id}});
    if (shipped)
      ok("sales/orders/applyStockOrders", {{"ordersId", id}, {"warehouseId", warehouse}});
    return id;
  }
  json saleOrder(const std::string& id) { return ok("sales/orders/getOrders", {{"ordersId", id}}); }

  // Ships one sale and answers the first id in the array that createOrdersByWith returns.
  std::string fromSale(const std::string& saleId, const std::string& token = "") {
    auto ids = ok("deliver/orders/createOrdersByWith",
                  {{"type", "sales"},
                   {"datas", json::array({{{"ordersId", saleId},
                                           {"deliverDate", f.clock.now},
                                           {"bizInfo", receiver()},
                                           {"remark", ""}}})}},
                  token);
    return ids.at(0);
  }
  json order(const std::string& id) { return ok("deliver/orders/getOrders", {{"ordersId", id}}); }

  // Saves an enabled sender (state 1) and answers its id; as the book's first enabled sender it
  // becomes the default for new delivery orders.
  std::string sender() {
    return ok("deliver/address/saveAddress", {{"id", ""},
                                              {"data",
                                               {{"contact", "仓库小李"},
                                                {"mobile", "13912345678"},
                                                {"address", "工业园3号"},
                                                {"regions", {"浙江省", "杭州市", "余杭区"}},
                                                {"regioncode", "330110"},
                                                {"state", 1}}}})["_id"];
  }
  // Saves an enabled template for courier "zhongtong" with layout "zhongtong-76130" and the given
  // sender, and answers its id.
  std::string waybillTemplate(const std::string& senderId) {
    return ok("deliver/template/saveTemplate",
              {{"id", ""},
               {"data",
                {{"name", "中通面单"},
                 {"cp_code", "zhongtong"},
                 {"cp_name", "中通快递"},
                 {"waybill", {{"_id", "zhongtong-76130"}, {"name", "一联单"}}},
                 {"sender_id", senderId},
                 {"state", 1}}}})["_id"];
  }
  // Stores a courier token in the company's deliver setting; until this runs, printing is refused
  // for want of authorisation.
  void authorise(const std::string& token = "cn-token") {
    ok("system/setting/saveSettingData",
       {{"name", "deliver"}, {"data", {{"useMode", "cainiao"}, {"cnToken", token}}}});
  }
  // Goes through `call`, not `ok`, so a refusal comes back as an answer the test can read.
  json deploy(const std::string& id, const json& options) {
    return call("deliver/orders/deployOrders", {{"ordersId", id}, {"data", options}});
  }
  // Lists the waybillCode of each entry, in the order the entries are stored.
  static std::vector<std::string> numbers(const json& rets) {
    std::vector<std::string> out;
    for (const auto& w : rets) out.push_back(w["waybillCode"]);
    return out;
  }
};

TEST_F(DeliveryTest, ASaleShipsAsANumberedDeliveryOrderItStaysLinkedTo) {
  auto saleId = sale();
  auto senderId = sender();
  auto id = fromSale(saleId);
  auto made = order(id);
  // An order made from a sale starts at state 1, the state that printing accepts.
  EXPECT_EQ(made["state"], 1);
  EXPECT_TRUE(made["orders_no"].get<std::string>().starts_with("FH"));
  EXPECT_EQ(made["rel_id"], saleId);
  EXPECT_EQ(made["rel_no"], saleOrder(saleId)["orders_no"]);
  EXPECT_EQ(made["rec_man"]["addressfull"], "广东省 广州市 天河区 中山路1号");
  EXPECT_EQ(made["send_id"], senderId) << "the book's first enabled sender";
  EXPECT_EQ(made["goods_name"], "可乐");
  EXPECT_EQ(made["weight"], 0.5);
  EXPECT_EQ(made["orders_goods"].size(), 1u);
  // The maker is named by the member name given to addMember, "Owner", not by the user's name
  // "owner".
  EXPECT_EQ(made["create_uname"], "Owner");

  auto linked = saleOrder(saleId);
  EXPECT_EQ(linked["deliver_orders_ids"], json::array({id}));
  EXPECT_EQ(linked["deliver_orders"][0]["orders_no"], made["orders_no"]);
  // While it ships, the sale can be neither voided nor taken back into stock.
  EXPECT_EQ(refusal("sales/orders/deleteOrders", {{"ordersId", saleId}}),
            "单据已有关联的出入库、结算或发货单据，请先撤销");
  EXPECT_EQ(refusal("sales/orders/cancelOrders", {{"ordersId", saleId}}),
            "单据已有关联的出入库、结算或发货单据，请先撤销");

  // Only stocked-out sales ship; a sale the caller cannot see, or another company's, does not.
  auto approvedOnly = sale(false);
  // A sale that is approved but not stocked out is refused, and the message quotes that sale's own
  // number.
  EXPECT_EQ(refusal("deliver/orders/createOrdersByWith",
                    {{"type", "sales"}, {"datas", {{{"ordersId", approvedOnly}}}}}),
            "订单【" + saleOrder(approvedOnly)["orders_no"].get<std::string>() +
                "】未出库或已完成，不能发货");
  // From the other company the shop's sale and order read as missing rather than forbidden, so
  // their existence is not revealed.
  fixture::AreaCalls theirs{dispatcher, tables.functions["pelor-app"], other, strangerToken};
  EXPECT_EQ(theirs.call("deliver/orders/createOrdersByWith",
                        {{"type", "sales"}, {"datas", {{{"ordersId", saleId}}}}})["message"],
            "单据不存在");
  EXPECT_EQ(theirs.call("deliver/orders/getOrders", {{"ordersId", id}})["message"], "单据不存在");
  // A bizInfo with a blank telephone is refused, and the message names the sale being shipped.
  auto missingPhone = receiver();
  missingPhone["telephone"] = "";
  EXPECT_EQ(
      refusal("deliver/orders/createOrdersByWith",
              {{"type", "sales"}, {"datas", {{{"ordersId", saleId}, {"bizInfo", missingPhone}}}}}),
      "订单【" + linked["orders_no"].get<std::string>() + "】联系电话不能为空");

  // Voiding the delivery order frees the sale again.
  ok("deliver/orders/deleteOrders", {{"ordersId", id}});
  // Voiding the delivery order empties the sale's link list, after which the cancel that was
  // refused above goes through.
  EXPECT_TRUE(saleOrder(saleId)["deliver_orders_ids"].empty());
  ok("sales/orders/cancelOrders", {{"ordersId", saleId}});
}

// Clerks selling, shipping, making delivery orders from their sales and taking the money, all
// at once: a delivery order made from a sale queues with the postings it reads beside, rather
// than collide with them until its retries run out ("服务器繁忙"). Every delivery order is made
// once, numbered once, and the ledgers still add up.
TEST_F(DeliveryTest, DeliveryOrdersMadeFromSalesBesidePostingsNeverAnswerBusy) {
  // 4 clerks × 5 rounds = 20 sales, each expected to yield exactly one delivery order.
  constexpr int kClerks = 4, kRounds = 5;
  std::atomic<int> made = 0;
  std::vector<std::string> failures;
  std::mutex failed;
  // Failures are collected under a mutex together with the full answer, so the final check shows
  // which call failed; `data` is returned anyway, and the is_string and is_array checks below skip
  // the dependent steps.
  auto expect = [&](const std::string& action, const json& data) {
    auto answer = call(action, data);
    if (answer["code"] != 0) {
      std::lock_guard lock(failed);
      failures.push_back(action + ": " + answer.dump());
    }
    return answer["data"];
  };
  {
    // The jthreads join when this block ends, so every check after it sees all rounds finished.
    std::vector<std::jthread> clerks;
    for (int c = 0; c < kClerks; ++c)
      clerks.emplace_back([&, c] {
        for (int r = 0; r < kRounds; ++r) {
          // The remark "c-r" makes every sale distinct, so no save is taken for a repeat of
          // another.
          auto id = expect("sales/orders/saveOrders",
                           {{"ordersId", ""},
                            {"data",
                             {{"store_id", store},
                              {"store", receiver()},
                              {"remark", std::to_string(c) + "-" + std::to_string(r)},
                              {"orders_goods", json::array({{{"goods_id", cola},
                                                             {"goods_unit", "瓶"},
                                                             {"goods_cnt", 1},
                                                             {"goods_price", 300}}})}}}});
          // A failed save is already recorded; the rest of the round depends on its id and is
          // skipped.
          if (!id.is_string()) continue;
          expect("sales/orders/approvedOrders", {{"ordersId", id}});
          expect("sales/orders/applyStockOrders", {{"ordersId", id}, {"warehouseId", warehouse}});
          auto shipped =
              expect("deliver/orders/createOrdersByWith",
                     {{"type", "sales"},
                      {"datas", json::array({{{"ordersId", id}, {"bizInfo", receiver()}}})}});
          if (shipped.is_array()) made += static_cast<int>(shipped.size());
          // Each receipt settles the full 300 of its own sale against account "10".
          auto receipt = expect(
              "finance/receipt/createOrders",
              {{"ordersId", ""},
               {"data",
                {{"settle_type", 10},
                 {"biz_type", 1},
                 {"biz_id", store},
                 {"account_id", "10"},
                 {"actual_money", 300},
                 {"orders_list",
                  {{{"orders_id", id}, {"orders_type", "sales"}, {"settle_money", 300}}}}}}});
          if (receipt.is_string())
            expect("finance/receipt/approvedOrders", {{"ordersId", receipt}});
        }
      });
  }
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(made, kClerks * kRounds);
  auto conn = f.db.acquire();
  // With n, distinct numbers and distinct sales all at 20, no order was made twice, no number was
  // reused and each sale shipped once.
  auto numbers = conn->queryOne(
      "SELECT COUNT(*) AS n, COUNT(DISTINCT orders_no) AS distinct_no, COUNT(DISTINCT rel_id) AS "
      "sales FROM deliver_orders WHERE company_id = ?",
      {shop});
  EXPECT_EQ(numbers->integer("n"), kClerks * kRounds);
  EXPECT_EQ(numbers->integer("distinct_no"), kClerks * kRounds);
  EXPECT_EQ(numbers->integer("sales"), kClerks * kRounds) << "one delivery order per sale";
  // checkInvariants answers the broken rules it finds, so an empty list means the stock ledgers
  // still agree after the concurrent postings.
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
  fixture::checkOrders(*conn, shop);
}

TEST_F(DeliveryTest, AWaybillIsTakenOnceReprintedAndRetakenOnlyWhenAsked) {
  auto tpl = waybillTemplate(sender());
  authorise();
  auto id = fromSale(sale());
  // The first print of an order without numbers takes one from the platform.
  auto first = deploy(id, {{"waybillId", tpl}})["data"];
  ASSERT_EQ(numbers(first["express_rets"]), std::vector<std::string>{"ZH1000000001"});
  auto& printData = first["express_rets"][0]["printData"];
  EXPECT_EQ(printData["signature"], "stub");
  // The template URL ends with the layout id the template was saved with.
  EXPECT_EQ(printData["templateURL"], "http://127.0.0.1:5180/dev/courier/template/zhongtong-76130");
  EXPECT_EQ(printData["data"]["recipient"]["name"], "王五");
  EXPECT_EQ(printData["data"]["sender"]["address"]["city"], "杭州市");
  auto shipped = order(id);
  EXPECT_EQ(shipped["state"], 2);
  EXPECT_EQ(shipped["express_name"], "中通快递");
  EXPECT_EQ(shipped["express_no"], "ZH1000000001");

  // A reprint answers the same number; only 重取新号 takes another, appended.
  EXPECT_EQ(numbers(deploy(id, {{"waybillId", tpl}})["data"]["express_rets"]),
            std::vector<std::string>{"ZH1000000001"});
  // forceAgain takes a new number and appends it after the kept one.
  EXPECT_EQ(numbers(deploy(id, {{"waybillId", tpl}, {"forceAgain", true}})["data"]["express_rets"]),
            (std::vector<std::string>{"ZH1000000001", "ZH1000000002"}));
  // Three prints but only two issues: the plain reprint never called the platform.
  EXPECT_EQ(platform->issued().size(), 2u);
  // The list carries the numbers without the print data.
  auto listed = ok("deliver/orders/listOrders", {{"pageNo", 1}, {"pageSize", 10}, {"state", 2}});
  // Only this order is at state 2, so the filtered list holds exactly one row.
  ASSERT_EQ(listed["total"], 1);
  EXPECT_FALSE(listed["data"][0]["express_rets"][0].contains("printData"));

  // Removing one keeps the other; clearing all puts the order back to waiting.
  ok("deliver/orders/deleteOrdersExpress",
     {{"ordersId", id}, {"data", {{"cpCode", "zhongtong"}, {"waybillCode", "ZH1000000002"}}}});
  // Removing "ZH1000000002" by courier and code leaves only the first number.
  EXPECT_EQ(numbers(order(id)["express_rets"]), std::vector<std::string>{"ZH1000000001"});
  // An empty data object clears every number at once.
  ok("deliver/orders/deleteOrdersExpress", {{"ordersId", id}, {"data", json::object()}});
  auto cleared = order(id);
  EXPECT_EQ(cleared["state"], 1);
  EXPECT_TRUE(cleared["express_rets"].empty());
  EXPECT_EQ(cleared["express_no"], "");
  // The platform saw the single removal first, then the clearing of the remaining number.
  EXPECT_EQ(platform->cancelled(), (std::vector<std::string>{"ZH1000000002", "ZH1000000001"}));
  // A removed number is never answered again: the next print takes a new one.
  EXPECT_EQ(numbers(deploy(id, {})["data"]["express_rets"]),
            std::vector<std::string>{"ZH1000000003"})
      << "an empty print takes the first enabled template";
}

TEST_F(DeliveryTest, APrintThePlatformOrTheOrderRefusesTakesNoNumberAndChangesNothing) {
  auto senderId = sender();
  auto tpl = waybillTemplate(senderId);
  // A custom order is saved without approval, so its state is below the one printing accepts.
  auto custom =
      ok("deliver/orders/saveOrders",
         {{"id", ""},
          {"data",
           {{"orders_date", f.clock.now}, {"rec_man", receiver()}, {"goods_name", "样品"}}}})["_id"]
          .get<std::string>();
  // Printing before approval is refused with the shared wrong-state message.
  EXPECT_EQ(deploy(custom, {{"waybillId", tpl}})["message"], documents::kWrongState)
      << "an order not yet approved";
  ok("deliver/orders/approvedOrders", {{"ordersId", custom}});
  // With Refusal::None no token has been stored yet, so the company's missing authorisation
  // answers first; the other two cases authorise and then let the platform refuse.
  const std::pair<courier::FakePlatform::Refusal, std::string> cases[] = {
      {courier::FakePlatform::Refusal::None, "请先完成菜鸟商家授权"},
      {courier::FakePlatform::Refusal::NoToken, "菜鸟授权Token无效或已过期，请重新授权"},
      {courier::FakePlatform::Refusal::NotSubscribed, "未开通该快递电子面单服务，请先订购"},
  };
  for (const auto& [refusal, message] : cases) {
    platform->refuse(refusal);
    if (refusal != courier::FakePlatform::Refusal::None) authorise();
    EXPECT_EQ(deploy(custom, {{"waybillId", tpl}})["message"], message);
  }
  platform->refuse(courier::FakePlatform::Refusal::None);
  // An unknown template id is refused as no template chosen.
  EXPECT_EQ(deploy(custom, {{"waybillId", "missing"}})["message"], "请选择快递模板");
  // Re-saving the sender with state 0 disables it, so the template's sender no longer counts.
  ok("deliver/address/saveAddress", {{"id", senderId},
                                     {"data",
                                      {{"contact", "仓库小李"},
                                       {"telephone", "0571-88886666"},
                                       {"address", "工业园3号"},
                                       {"regions", {"浙江省"}},
                                       {"state", 0}}}});
  EXPECT_EQ(deploy(custom, {{"waybillId", tpl}})["message"], "请选择寄件地址")
      << "a disabled sender";
  // None of the refusals above reached the platform's issue, and the order keeps state 1 with no
  // numbers.
  EXPECT_TRUE(platform->issued().empty());
  auto unchanged = order(custom);
  EXPECT_EQ(unchanged["state"], 1);
  EXPECT_TRUE(unchanged["express_rets"].empty());
}

// A date of a delivery order is a business date, and who pays an express fee one of its two
// values, checked as the 64-bit number sent: INT64_MAX was stored as a date, and 2^32 + 1 as 1.
TEST_F(DeliveryTest, DatesAndFeePayersOutOfTheirRangeAreRefusedAndStoreNothing) {
  auto saleId = sale();
  auto expressRecord = [&](const json& payer) {
    return json{{"id", ""},
                {"from", "express-record"},
                {"data", {{"rel_type", "sales"}, {"rel_id", saleId}, {"fee_paytype", payer}}}};
  };
  auto custom = [&](const json& date) {
    return json{{"id", ""},
                {"data", {{"orders_date", date}, {"rec_man", receiver()}, {"goods_name", "样品"}}}};
  };
  auto withSale = [&](const json& date) {
    return json{
        {"type", "sales"},
        {"datas", {{{"ordersId", saleId}, {"deliverDate", date}, {"bizInfo", receiver()}}}}};
  };
  // INT64_MAX goes in as a signed JSON number and UINT64_MAX as an unsigned one; both must be
  // refused.
  const auto max = std::numeric_limits<int64_t>::max();
  const std::tuple<const char*, const char*, json> cases[] = {
      {"fee payer 2^32 + 1", "deliver/orders/saveOrders", expressRecord(4294967297)},
      {"fee payer 2", "deliver/orders/saveOrders", expressRecord(2)},
      {"custom date int64 max", "deliver/orders/saveOrders", custom(max)},
      {"custom date 2^64 − 1", "deliver/orders/saveOrders", custom(UINT64_MAX)},
      {"custom date −1", "deliver/orders/saveOrders", custom(-1)},
      {"date from a sale int64 max", "deliver/orders/createOrdersByWith", withSale(max)},
      {"date from a sale −1", "deliver/orders/createOrdersByWith", withSale(-1)},
  };
  auto count = [&] {
    return f.db.acquire()
        ->queryOne("SELECT COUNT(*) AS n FROM deliver_orders WHERE company_id = ?", {shop})
        ->integer("n");
  };
  // Each case only needs some refusal message, and the count afterwards shows none of them stored
  // a row.
  for (const auto& [what, action, data] : cases) EXPECT_NE(refusal(action, data), "") << what;
  EXPECT_EQ(count(), 0);
  auto payer = [&](const std::string& id) {
    return f.db.acquire()
        ->queryOne("SELECT fee_paytype FROM deliver_orders WHERE _id = ?", {id})
        ->integer("fee_paytype");
  };
  // A payer of 9 is accepted, giving a stored record to edit.
  auto record = ok("deliver/orders/saveOrders", expressRecord(9))["_id"].get<std::string>();
  EXPECT_NE(refusal("deliver/orders/saveOrders", {{"id", record},
                                                  {"from", "express-record"},
                                                  {"data", {{"fee_paytype", 4294967297}}}}),
            "");
  // The refused edit changes nothing: the stored payer is still 9.
  EXPECT_EQ(payer(record), 9) << "an edit keeps the stored payer";
  // A date at the fixture clock is stored and answered unchanged.
  EXPECT_EQ(order(ok("deliver/orders/saveOrders", custom(f.clock.now))["_id"])["orders_date"],
            f.clock.now);
}

// The address picker of the waybill forms shows a sender's contact, phone (a mobile masked) and
// address; the phones in clear and the address's parts are for the address page's codes, and
// the picker finds no address by its phone.
TEST_F(DeliveryTest, AddressPickersShowMaskedPhonesAndTheAddressPageTheRest) {
  sender();
  // Listed newest first, so the second address, saved a second later, comes first.
  f.clock.now += 1000;  // listed newest first
  ok("deliver/address/saveAddress", {{"id", ""},
                                     {"data",
                                      {{"contact", "门店老王"},
                                       {"telephone", "010-12345678"},
                                       {"address", "中山路1号"},
                                       {"regions", {"北京市", "北京市", "东城区"}}}}});
  // The picker holds only the template-create code, which gets the simple picker view rather than
  // the full address page.
  auto pickerToken = f.memberToken(shop, "picker", "Picker", {"deliver-template-create"});
  auto listed = [&](const std::string& token, const std::string& keyword = "") {
    return ok("deliver/address/listAddress",
              {{"keyword", keyword}, {"pageSize", 50}, {"simple", true}, {"state", 1}}, token);
  };
  auto picked = listed(pickerToken)["data"];
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0]["contact"], "门店老王");
  EXPECT_EQ(picked[0]["telephone"], "010-12345678") << "what the picker shows without a mobile";
  EXPECT_EQ(picked[1]["contact"], "仓库小李");
  // The masked mobile keeps the first three and last four digits: 13912345678 becomes 139****5678.
  EXPECT_EQ(picked[1]["mobile"], "139****5678");
  EXPECT_EQ(picked[1]["telephone"], "");
  EXPECT_EQ(picked[1]["addressfull"], "浙江省 杭州市 余杭区 工业园3号");
  EXPECT_FALSE(picked[1].contains("regions"));
  // The picker's keyword search does not match phones, so "5678" finds nothing even though both
  // phones contain it.
  EXPECT_EQ(listed(pickerToken, "5678")["total"], 0);
  EXPECT_EQ(listed(pickerToken, "小李")["total"], 1);

  // The clerk's view of the same list shows the mobile in clear and the region code, and a search
  // for "5678" matches both addresses.
  auto full = listed(clerkToken)["data"];
  EXPECT_EQ(full[1]["mobile"], "13912345678");
  EXPECT_EQ(full[1]["regioncode"], "330110");
  EXPECT_EQ(listed(clerkToken, "5678")["total"], 2);
}

TEST_F(DeliveryTest, EditsMergeWhatWasSentAndExpressRecordsKeepFeesInFen) {
  auto saleId = sale();
  // A record saved "from express-record" is tied to the sale and given its own fee, payer, picture
  // and courier fields.
  auto record = ok("deliver/orders/saveOrders", {{"id", ""},
                                                 {"from", "express-record"},
                                                 {"data",
                                                  {{"rel_type", "sales"},
                                                   {"rel_id", saleId},
                                                   {"express_no", "YT123"},
                                                   {"express_code", "yuantong"},
                                                   {"express_name", "伪造名称"},
                                                   {"fee_money", 1250.5},
                                                   {"fee_paytype", 9},
                                                   {"imgs", {"http://x/1.png"}},
                                                   {"remark", "到付"}}}})["_id"]
                    .get<std::string>();
  auto stored = order(record);
  EXPECT_EQ(stored["state"], 2);
  EXPECT_EQ(stored["express_name"], "圆通快递") << "a known courier is named by the catalogue";
  // 1250.5 is answered as sent and stored as the integer 12505, as the query below shows.
  EXPECT_EQ(stored["fee_money"], 1250.5);
  // The recipient was filled in from the linked sale, since the record sent none.
  EXPECT_EQ(stored["rec_man"]["contact"], "王五");
  {
    auto conn = f.db.acquire();
    EXPECT_EQ(conn->queryOne("SELECT fee_money FROM deliver_orders WHERE _id = ?", {record})
                  ->integer("fee_money"),
              12505);
  }
  // The sale's 物流快递 card sends the record's own fields back: picture and link stay.
  ok("deliver/orders/saveOrders",
     {{"id", record}, {"from", "express-record"}, {"data", {{"express_no", "YT456"}}}});
  // The edit sent only express_no; every other stored field, including the picture and the sale
  // link, is kept.
  auto edited = order(record);
  EXPECT_EQ(edited["express_no"], "YT456");
  EXPECT_EQ(edited["imgs"], json::array({"http://x/1.png"}));
  EXPECT_EQ(edited["fee_money"], 1250.5);
  EXPECT_EQ(edited["rel_id"], saleId);
  EXPECT_EQ(saleOrder(saleId)["deliver_orders"][0]["express_no"], "YT456");

  // The custom dialog's edit sends its own fields: the sale link and lines stay too.
  auto shipment = fromSale(saleId);
  // Only three fields are sent; the sale link, the goods lines and the recipient are kept.
  ok("deliver/orders/saveOrders",
     {{"id", shipment},
      {"data", {{"goods_name", "可乐一箱"}, {"weight", 2.25}, {"remark", "轻放"}}}});
  auto after = order(shipment);
  EXPECT_EQ(after["goods_name"], "可乐一箱");
  EXPECT_EQ(after["weight"], 2.25);
  EXPECT_EQ(after["rel_id"], saleId);
  EXPECT_EQ(after["orders_goods"].size(), 1u);
  EXPECT_EQ(after["rec_man"]["contact"], "王五");
  EXPECT_EQ(
      refusal("deliver/orders/saveOrders", {{"id", shipment}, {"data", {{"goods_name", ""}}}}),
      "请填写物品名称");
  // A new order without rec_man is refused with the contact-required message.
  EXPECT_EQ(refusal("deliver/orders/saveOrders",
                    {{"id", ""}, {"data", {{"orders_date", f.clock.now}, {"goods_name", "x"}}}}),
            "联系人不能为空");
}

TEST_F(DeliveryTest, MembersSeeAndActOnOnlyTheirOwnOrdersWithoutTheRightToAll) {
  // The clerk makes their own custom order, which is the only one they should see.
  auto mine =
      ok("deliver/orders/saveOrders",
         {{"id", ""},
          {"data",
           {{"orders_date", f.clock.now}, {"rec_man", receiver()}, {"goods_name", "样品"}}}},
         clerkToken)["_id"]
          .get<std::string>();
  auto ownersSale = sale();
  auto owners = fromSale(ownersSale);
  // A sale the clerk may not see cannot be shipped by them either.
  EXPECT_EQ(
      call("deliver/orders/createOrdersByWith",
           {{"type", "sales"}, {"datas", {{{"ordersId", ownersSale}}}}}, clerkToken)["message"],
      "单据不存在");
  // The clerk's list holds only their own order, not the owner's shipment.
  auto listed = ok("deliver/orders/listOrders", {{"pageNo", 1}, {"pageSize", 10}}, clerkToken);
  ASSERT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["data"][0]["_id"], mine);
  EXPECT_EQ(call("deliver/orders/getOrders", {{"ordersId", owners}}, clerkToken)["message"],
            "单据不存在");
  EXPECT_EQ(call("deliver/orders/deployOrders", {{"ordersId", owners}, {"data", json::object()}},
                 clerkToken)["message"],
            "单据不存在");
  EXPECT_EQ(call("deliver/orders/deleteOrders", {{"ordersId", owners}}, clerkToken)["message"],
            "单据不存在");
  // A sale's embedded list names ids; it still shows only what the caller may see.
  auto embedded = ok("deliver/orders/listOrders", {{"ordersIds", {mine, owners}}, {"origin", "pc"}},
                     clerkToken);
  // Even when ids are named directly, the embedded list drops the one the clerk may not see.
  EXPECT_EQ(embedded["total"], 1);
  // Without the delete codes the clerk may not void an approved order even of their own.
  ok("deliver/orders/approvedOrders", {{"ordersId", mine}});
  // Here the answer is code 403 rather than the not-found message, because the order is the
  // clerk's own and only the right is missing.
  EXPECT_EQ(call("deliver/orders/deleteOrders", {{"ordersId", mine}}, clerkToken)["code"], 403);
  EXPECT_EQ(call("deliver/template/deleteTemplate", {{"id", "x"}}, clerkToken)["code"], 403);
  EXPECT_EQ(call("deliver/address/deleteAddress", {{"id", "x"}}, clerkToken)["code"], 403);
}

// decide is tried alone on a table of cases: act, order state, admin, maker, held codes, whether
// the order is an express record, its sale's state, and the expected answer.
TEST(DeliverRules, TheTableDecidesEveryActByStateMakerAndCodes) {
  using delivery::DeliverAct;
  struct Case {
    DeliverAct act;
    int state;
    bool admin, maker;
    std::vector<std::string> codes;
    bool express;
    int saleState;
    bool allowed;
  };
  const Case cases[] = {
      // A maker without approval rights edits and voids a new order but cannot approve it.
      {DeliverAct::Edit, 0, false, true, {}, false, 0, true},
      {DeliverAct::Void, 0, false, true, {}, false, 0, true},
      {DeliverAct::Approve, 0, false, true, {}, false, 0, false},
      {DeliverAct::Edit, 1, false, true, {}, false, 0, false},
      {DeliverAct::Edit, 1, false, false, {"deliver-orders-approve"}, false, 0, true},
      // Shipped orders are never edited or voided, whatever the rights.
      {DeliverAct::Edit, 2, true, true, {}, false, 0, false},
      {DeliverAct::Void, 2, true, true, {}, false, 0, false},
      {DeliverAct::Void, 1, false, false, {"deliver-orders-delete"}, false, 0, true},
      // ... and, as every document, by the right to void others' documents.
      {DeliverAct::Void, 1, false, false, {"delete-orders-all"}, false, 0, true},
      {DeliverAct::Void, 1, false, true, {}, false, 0, false},
      {DeliverAct::TakeWaybills, 0, true, false, {}, false, 0, false},
      {DeliverAct::TakeWaybills, 1, false, false, {"deliver-orders-deploy"}, false, 0, true},
      {DeliverAct::TakeWaybills, 9, true, false, {}, false, 0, false},
      {DeliverAct::ReprintWaybills, 9, false, false, {"deliver-orders-print"}, false, 0, true},
      {DeliverAct::Complete, 1, false, false, {"deliver-orders-approve"}, false, 0, false},
      {DeliverAct::Complete, 2, false, false, {"deliver-orders-complete"}, false, 0, true},
      // An express record follows its sale: kept up by the sale's deliverers until completed.
      {DeliverAct::Void, 2, false, false, {"sales-orders-deliver"}, true, 3, true},
      {DeliverAct::Edit, 2, false, false, {"sales-orders-deliver"}, true, 9, false},
      {DeliverAct::TakeWaybills, 2, true, false, {}, true, 3, false},
  };
  for (const auto& c : cases) {
    // The Actor's third member answers whether the caller holds any of the codes it is given, here
    // by searching the case's own list.
    delivery::Actor who{c.admin, c.maker, [&c](const std::vector<std::string>& codes) {
                          for (const auto& code : codes)
                            if (std::find(c.codes.begin(), c.codes.end(), code) != c.codes.end())
                              return true;
                          return false;
                        }};
    // On a mismatch the refusal text is printed next to the act and state to show which rule
    // decided.
    auto d = delivery::decide(c.act, {c.state, c.express, c.saleState}, who);
    EXPECT_EQ(d.allowed(), c.allowed)
        << "act " << static_cast<int>(c.act) << " at state " << c.state << ": " << d.refusal;
  }
}

TEST_F(DeliveryTest, SendersAndTemplatesAreCheckedOnSave) {
  // Each change is applied over a valid base address; the last change is valid too, so its message
  // is empty and it is the only address saved.
  const std::pair<json, std::string> addresses[] = {
      {json{{"mobile", "12345678901"}}, "请填写正确的手机号"},
      {json{{"mobile", ""}, {"telephone", ""}}, "手机号或电话号必填一个"},
      {json{{"mobile", ""}, {"telephone", "010-0234567"}}, "请填写正确的电话号码"},
      {json{{"contact", "李"}}, "长度在 2 - 16个字符"},
      {json{{"regions", json::array()}}, "请选择所在地区"},
      {json{{"mobile", ""}, {"telephone", "010-12345678"}}, ""},
  };
  for (const auto& [change, message] : addresses) {
    json data = {{"contact", "仓库小李"},
                 {"mobile", "13912345678"},
                 {"address", "工业园3号"},
                 {"regions", {"浙江省", "杭州市"}}};
    data.update(change);
    auto answer = call("deliver/address/saveAddress", {{"id", ""}, {"data", data}});
    EXPECT_EQ(answer["message"], message) << change.dump();
  }
  auto listed = ok("deliver/address/listAddress", {{"pageSize", 50}, {"simple", true}});
  ASSERT_EQ(listed["total"], 1);
  // With two regions the full address joins them and the street with single spaces.
  EXPECT_EQ(listed["data"][0]["addressfull"], "浙江省 杭州市 工业园3号");

  auto tpl = [&](const json& change) {
    json data = {{"name", "中通面单"},
                 {"cp_code", "zhongtong"},
                 {"waybill", {{"_id", "zhongtong-76130"}}},
                 {"state", 1}};
    data.update(change);
    return call("deliver/template/saveTemplate", {{"id", ""}, {"data", data}})["message"];
  };
  // A two-character name is refused by the length rule.
  EXPECT_EQ(tpl({{"name", "中通"}}), "长度在 3 - 10个字符");
  // A layout that belongs to another courier does not count as a choice for this one.
  EXPECT_EQ(tpl({{"waybill", {{"_id", "yuantong-76130"}}}}), "请选择面单模板")
      << "a layout of another courier";
  EXPECT_EQ(tpl({{"cp_code", "nobody"}}), "请选择快递公司");
  EXPECT_EQ(tpl(json::object()), "");
  auto templates = ok("deliver/template/listTemplate", {{"keyword", ""}, {"state", 1}});
  ASSERT_EQ(templates.size(), 1u);
  // The stored layout name comes from the platform's catalogue, not from the name the page sent.
  EXPECT_EQ(templates[0]["waybill"]["name"], "中通快递一联单76×130")
      << "the platform's name, not the page's";
  // Only the courier that has an enabled template is offered as a channel.
  EXPECT_EQ(ok("extends/express/getUseChannels", json::object()),
            json::array({{{"code", "zhongtong"}, {"name", "中通快递"}}}));
  EXPECT_EQ(ok("deliver/common/getWaybillTemplates", {{"cpCode", "zhongtong"}}).size(), 2u);
  EXPECT_EQ(ok("deliver/common/getExpressCompanys", json::object()).size(), 20u);
}

TEST_F(DeliveryTest, CourierSecretsAreAnsweredMaskedAndKeptWhenSentBackMasked) {
  json partner = {{"code", "yunda"},
                  {"name", "韵达快递"},
                  {"partnerId", "A1"},
                  {"partnerKey", "pw-1"},
                  {"partnerSecret", "sk-1"}};
  ok("system/setting/saveSettingData",
     {{"name", "deliver"},
      {"data", {{"useMode", "kd100"}, {"cnToken", "tok-1"}, {"useChannels", {partner}}}}});
  // The token and the partner key come back masked, while partnerId is answered in clear.
  auto shown = ok("system/setting/getSettingData", {{"name", "deliver"}});
  EXPECT_EQ(shown["cnToken"], delivery::kMask);
  EXPECT_EQ(shown["useChannels"][0]["partnerKey"], delivery::kMask);
  EXPECT_EQ(shown["useChannels"][0]["partnerId"], "A1");
  auto many = ok("system/setting/getSettings", {{"names", {"deliver"}}});
  EXPECT_EQ(many[0]["data"]["cnToken"], delivery::kMask);
  // The page sends back what it was shown, with one account's password changed.
  shown["useChannels"][0]["partnerSecret"] = "sk-2";
  // The page returns the masked values unchanged; a masked field keeps its stored secret, while
  // the changed partnerSecret replaces the old one.
  ok("system/setting/saveSettingData", {{"name", "deliver"}, {"data", shown}});
  auto conn = f.db.acquire();
  // The token sent back masked is still "tok-1".
  EXPECT_EQ(delivery::courierToken(*conn, shop), "tok-1");
  auto stored =
      json::parse(conn->queryOne("SELECT data FROM setting WHERE name = 'deliver'")->text("data"));
  EXPECT_EQ(stored["useChannels"][0]["partnerKey"], "pw-1");
  EXPECT_EQ(stored["useChannels"][0]["partnerSecret"], "sk-2");
  EXPECT_EQ(ok("extends/express/getUseChannels", json::object())[0]["code"], "yunda");
}

TEST_F(DeliveryTest, AnAuthorisationBindsTheCompanyItsStateWasIssuedToOnce) {
  auto issued = ok("extends/thridparty/getCainiaoAuthState", json::object());
  std::string state = issued["ext"];
  // Each issued state is a 32-character text, answered together with the platform's app key; the
  // clerk is refused with 403.
  EXPECT_EQ(state.size(), 32u);
  EXPECT_EQ(issued["appKey"], courier::FakePlatform::kAppKey);
  EXPECT_EQ(call("extends/thridparty/getCainiaoAuthState", json::object(), clerkToken)["code"],
            403);
  // The callback is dispatched without a token and with an explicit companyId, as the platform's
  // redirect would arrive.
  auto callback = [&](const std::string& company, const json& data) {
    actions::Envelope env;
    env.action = "extends/thridparty/doCallbackByCainiao";
    env.data = data;
    env.companyId = company;
    return json::parse(dispatcher.callFunction(tables.functions["pelor-app"], env).dump());
  };
  // `good` is the callback that is accepted when paired with a valid state; `with` changes one
  // field of it for each refusal.
  auto good = json{{"appkey", "000000"}, {"accessCode", "ac-1"}, {"ext", state}};
  auto with = [&](const json& change) {
    auto data = good;
    data.update(change);
    return data;
  };
  auto token = [&](const std::string& company) {
    auto conn = f.db.acquire();
    return delivery::courierToken(*conn, company);
  };
  EXPECT_EQ(callback("", with({{"appkey", "999999"}}))["message"], "授权应用不匹配");
  EXPECT_EQ(callback("", with({{"ext", shop}}))["message"], "授权已失效，请重新发起授权")
      << "a company id is no state";
  // The shop's state presented for `other` is refused because it names another company.
  EXPECT_EQ(callback(other, good)["message"], "授权信息与当前商户不符");
  EXPECT_EQ(callback("", with({{"accessCode", courier::FakePlatform::kDeniedCode}}))["message"],
            "授权码无效或已过期，请重新授权");
  // None of the refused callbacks bound a token to either company.
  EXPECT_EQ(token(shop), "") << "nothing bound so far";
  EXPECT_EQ(token(other), "");
  auto second = ok("extends/thridparty/getCainiaoAuthState", json::object())["ext"];
  // A fresh state used for its own company succeeds and stores a token starting "fake-" for the
  // shop only.
  EXPECT_EQ(callback(shop, with({{"ext", second}}))["code"], 0);
  EXPECT_TRUE(token(shop).starts_with("fake-"));
  EXPECT_EQ(token(other), "");
  // Reusing that state is refused, because a state is spent once it has been used.
  EXPECT_EQ(callback("", with({{"ext", second}}))["message"], "授权已失效，请重新发起授权")
      << "a state is spent by its use";
  auto late = ok("extends/thridparty/getCainiaoAuthState", json::object())["ext"];
  // One hour plus 1 ms (3,600,001 ms) after issue, an unused state is refused as expired.
  f.clock.now += 3600 * 1000 + 1;
  EXPECT_EQ(callback("", with({{"ext", late}}))["message"], "授权已失效，请重新发起授权");
}

}  // namespace
