// The sales report and the home page's figures over one small history of sales and a refund
// on three company days, each figure worked out by hand below; what a member may see of them;
// bad periods; and the first fill of the figures from documents stored before they were kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "app/schema.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "documents/order_kind.h"
#include "documents/order_store.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "reports/reports_schema.h"
#include "reports/sales_facts.h"
#include "store/migrations.h"

using namespace pelor;
using nlohmann::json;

namespace {

constexpr int64_t kHour = 3'600'000;
// The clock's today is 2027-01-15 (16:00 in company time); the history runs over the 13th to it.
constexpr int64_t kToday = 1'800'000'000'000;
constexpr int64_t kDay13 = kToday - 2 * 24 * kHour;
constexpr int64_t kDay14 = kToday - 24 * kHour;
// 00:30 on the 13th in company time is still the 12th in UTC: it counts on the 13th.
constexpr int64_t kDay13JustAfterMidnight = kDay13 - 15 * kHour - kHour / 2;

class ReportsTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables = buildTables();
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, ownerToken, sellerToken, ownerMid, sellerMid;
  std::string shopA, shopB, cola, water, chips, drinks, fizz;
  fixture::AreaCalls area{dispatcher, tables.functions["pelor-app"], shop, ownerToken};

  void SetUp() override {
    f.clock.now = kToday;
    auto conn = f.db.acquire();
    auto owner = accounts::createUser(*conn, {"owner", "", "", "owner"}, f.clock.now);
    auto seller = accounts::createUser(*conn, {"seller", "", "", "seller"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    ownerMid = company::addMember(*conn, {shop, owner, "老板", "", {}, {}}, f.clock.now);
    sellerMid = company::addMember(*conn,
                                   {shop,
                                    seller,
                                    "小王",
                                    "",
                                    {},
                                    {"sales-orders-create", "sales-orders-query", "query-store-all",
                                     "sales-store-report", "sales-member-report"}},
                                   f.clock.now);
    seedNewCompany(*conn, shop, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    sellerToken = f.services.sessions.issue(*conn, seller).token;
    shopA = party(*conn, "KH000001", "甲超市");
    shopB = party(*conn, "KH000002", "乙商店");
    drinks = named(*conn, "goods_category", "c-drinks", "饮料");
    fizz = named(*conn, "goods_brand", "b-fizz", "汽水牌");
    // Costs per base unit, in tenths of a fen: 6.00, 1.00 and 0.80 yuan.
    cola = goods(*conn, "可乐", drinks, fizz, 6000);
    water = goods(*conn, "矿泉水", drinks, "", 1000);
    chips = goods(*conn, "薯片", "", fizz, 800);
  }

  std::string party(store::Connection& conn, const std::string& code, const std::string& name) {
    auto id = "p" + code;
    conn.execute(
        "INSERT INTO store (_id, company_id, code, name, create_time, update_time) VALUES (?, ?, "
        "?, ?, ?, ?)",
        {id, shop, code, name, f.clock.now, f.clock.now});
    return id;
  }
  std::string named(store::Connection& conn, const std::string& table, const std::string& id,
                    const std::string& name) {
    conn.execute("INSERT INTO " + table +
                     " (_id, company_id, name, create_time, update_time) VALUES (?, ?, ?, ?, ?)",
                 {id, shop, name, f.clock.now, f.clock.now});
    return id;
  }
  std::string goods(store::Connection& conn, const std::string& name, const std::string& cid,
                    const std::string& brand, int64_t cost) {
    goods::GoodsInput in;
    in.name = name;
    in.unit = "个";
    in.units = {{"个", 1000}};
    if (!cid.empty()) in.cids = {cid};
    in.brandId = brand;
    in.skus.push_back({"", {}, "个", 1000, {}, "", "", 0});
    auto id = goods::writeGoods(conn, shop, "", in, f.clock.now).id;
    conn.execute("UPDATE goods SET cost_price = ? WHERE company_id = ? AND _id = ?",
                 {cost, shop, id});
    return id;
  }

  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }

  struct Line {
    std::string goods;
    double cnt, price;  // price in fen
    bool gift = false;
  };
  // Saves a document of `folder` ("sales/orders" or "sales/refund") as `token`; the owner
  // approves it unless told not to.
  std::string document(const std::string& folder, const std::string& customer, int64_t date,
                       const std::vector<Line>& lines, double fee = 0, double discount = 0,
                       const std::string& token = "", bool approve = true) {
    json goods = json::array();
    for (const auto& l : lines)
      goods.push_back({{"goods_id", l.goods},
                       {"goods_unit", "个"},
                       {"goods_cnt", l.cnt},
                       {"goods_price", l.price},
                       {"gift", l.gift}});
    json data = {{"store_id", customer},
                 {"orders_date", date},
                 {"orders_goods", goods},
                 {"orders_extend_fee", fee},
                 {"orders_discount_money", discount}};
    auto id = ok(folder + "/saveOrders", {{"ordersId", ""}, {"data", data}}, token);
    if (approve) ok(folder + "/approvedOrders", {{"ordersId", id}});
    return id;
  }

  // The history the expectations below are worked out from (fen):
  //   13th 00:30  owner sells 甲: cola 2 × 1000, water 3 × 200, fee 100, discount 200 → 2500
  //   14th        小王 sells 乙: cola 1 × 1000, chips 4 × 150, water 1 as a gift → 1600
  //   15th        owner sells 乙: water 10 × 200 → 2000
  //   15th        甲 returns cola 1 × 1000 → refund 1000
  // and documents that count for nothing: a voided sale, a draft and a purchase.
  void history() {
    document("sales/orders", shopA, kDay13JustAfterMidnight, {{cola, 2, 1000}, {water, 3, 200}},
             100, 200);
    document("sales/orders", shopB, kDay14, {{cola, 1, 1000}, {chips, 4, 150}, {water, 1, 0, true}},
             0, 0, sellerToken);
    document("sales/orders", shopB, kToday, {{water, 10, 200}});
    document("sales/refund", shopA, kToday, {{cola, 1, 1000}});
    auto voided = document("sales/orders", shopA, kDay14, {{cola, 50, 1000}});
    ok("sales/orders/deleteOrders", {{"ordersId", voided}});
    document("sales/orders", shopB, kToday, {{cola, 70, 1000}}, 0, 0, "", false);
  }

  json report(const json& query, const std::string& token = "") {
    json q = {{"startDay", "2027-01-01"}, {"endDay", "2027-01-31"}, {"version", 2}};
    q.update(query);
    return ok("sales/report/getSalesStatsData", q, token)["data"];
  }
  json detail(const json& query, const std::string& token = "") {
    json q = {{"startDay", "2027-01-01"}, {"endDay", "2027-01-31"}};
    q.update(query);
    return ok("sales/report/listSalesStatsDetail", q, token)["data"];
  }
  // Rows by their name, as the given fields.
  static json byName(const json& rows, const std::string& nameKey,
                     const std::vector<std::string>& fields) {
    json out = json::object();
    for (const auto& r : rows) {
      json picked = json::object();
      for (const auto& k : fields) picked[k] = r.value(k, json());
      out[r[nameKey].get<std::string>()] = picked;
    }
    return out;
  }
};

TEST_F(ReportsTest, CustomerAndMemberRowsAddUpTheOrdersAndRefunds) {
  history();
  auto store = report({{"type", "store"}});
  ASSERT_EQ(store.size(), 2u);
  // 甲: 2500 sold, 1000 returned; 5 − 1 units; cost 2×600 + 3×100 − 600 = 900.
  // 乙: 1600 + 2000; 6 + 10 units; cost 600 + 4×80 + 100 (gift) + 1000 = 2020.
  EXPECT_EQ(byName(store, "biz_name",
                   {"total_amount", "total_count", "total_goods_amount", "total_discount_amount",
                    "total_extentfee_amount", "total_rate", "total_cost_amount",
                    "total_profit_amount", "total_profit_rate"}),
            json::parse(R"({
              "甲超市": {"total_amount": 1500, "total_count": 4, "total_goods_amount": 1600,
                         "total_discount_amount": 200, "total_extentfee_amount": 100,
                         "total_rate": 29.41, "total_cost_amount": 900,
                         "total_profit_amount": 600, "total_profit_rate": 40},
              "乙商店": {"total_amount": 3600, "total_count": 16, "total_goods_amount": 3600,
                         "total_discount_amount": 0, "total_extentfee_amount": 0,
                         "total_rate": 70.59, "total_cost_amount": 2020,
                         "total_profit_amount": 1580, "total_profit_rate": 43.89}})"));
  EXPECT_EQ(store[0]["biz_name"], "乙商店") << "largest first";
  EXPECT_EQ(store[0]["_id"], shopB);
  EXPECT_EQ(store[1]["orders"], json::parse(R"({"orders_amount": 2500, "orders_count": 1,
                                    "discount_amount": 200, "extentfee_amount": 100})"));
  EXPECT_EQ(store[1]["refund"], json::parse(R"({"orders_amount": 1000, "orders_count": 1,
                                    "discount_amount": 0, "extentfee_amount": 0})"));

  auto member = report({{"type", "member"}});
  EXPECT_EQ(byName(member, "biz_name", {"_id", "total_amount", "total_count"}),
            (json{{"老板", {{"_id", ownerMid}, {"total_amount", 3500}, {"total_count", 14}}},
                  {"小王", {{"_id", sellerMid}, {"total_amount", 1600}, {"total_count", 6}}}}));

  // Gifts may count at no cost: 乙's cost loses the gift's 100.
  ok("system/setting/saveSettingData",
     {{"name", "sales"}, {"data", {{"enableGiftZeroCost", true}}}});
  EXPECT_EQ(report({{"type", "store"}})[0]["total_cost_amount"], 1920);
}

TEST_F(ReportsTest, GoodsCategoryAndBrandRowsAddUpTheLines) {
  history();
  // cola: sold 2000 + 1000 (3 units), returned 1000 (1); water: 600 + 0 + 2000 (14);
  // chips: 600 (4). Lines carry no fee or discount: the rows add up to 5200, not 5100.
  auto goods = report({{"type", "goods"}});
  EXPECT_EQ(byName(goods, "goods_name",
                   {"sales_amount", "sales_count", "refund_amount", "refund_count", "total_amount",
                    "total_count", "total_cost_amount"}),
            json::parse(R"({
              "可乐": {"sales_amount": 3000, "sales_count": 3, "refund_amount": 1000,
                       "refund_count": 1, "total_amount": 2000, "total_count": 2,
                       "total_cost_amount": 1200},
              "矿泉水": {"sales_amount": 2600, "sales_count": 14, "refund_amount": 0,
                         "refund_count": 0, "total_amount": 2600, "total_count": 14,
                         "total_cost_amount": 1400},
              "薯片": {"sales_amount": 600, "sales_count": 4, "refund_amount": 0,
                       "refund_count": 0, "total_amount": 600, "total_count": 4,
                       "total_cost_amount": 320}})"));

  auto category = report({{"type", "category"}});
  ASSERT_EQ(category.size(), 2u);
  EXPECT_EQ(category[0]["category_name"], "饮料");
  EXPECT_EQ(category[0]["category_id"], drinks);
  EXPECT_EQ(category[0]["total_amount"], 4600);
  EXPECT_EQ(category[1]["category_id"], "none") << "goods filed under no category";
  EXPECT_EQ(category[1]["total_amount"], 600);
  EXPECT_EQ(category[1]["total_rate"], 11.54);

  auto brand = report({{"type", "brand"}});
  EXPECT_EQ(byName(brand, "_id", {"brand_name", "total_amount"}),
            (json{{fizz, {{"brand_name", "汽水牌"}, {"total_amount", 2600}}},
                  {"none", {{"brand_name", ""}, {"total_amount", 2600}}}}));
  // A keyword narrows the rows by name; shares stay shares of the whole.
  auto hit = report({{"type", "goods"}, {"keyword", "可"}});
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(hit[0]["total_rate"], 38.46);
}

TEST_F(ReportsTest, DrillPagesSumTheirTargetAndGroupItAgain) {
  history();
  // A customer: its summary, its goods and its days (13th in company time, not UTC's 12th).
  auto summary = report({{"type", "store"}, {"targetId", shopA}});
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0]["name"], "甲超市");
  EXPECT_EQ(summary[0]["orders"]["orders_count"], 1);
  EXPECT_EQ(summary[0]["total_amount"], 1500);
  EXPECT_EQ(
      byName(detail({{"type", "store"}, {"targetId", shopA}, {"groupBy", "date"}}), "date",
             {"total_amount"}),
      (json{{"2027-01-13", {{"total_amount", 2500}}}, {"2027-01-15", {{"total_amount", -1000}}}}));
  EXPECT_EQ(byName(detail({{"type", "store"}, {"targetId", shopA}, {"groupBy", "goods"}}),
                   "goods_name", {"sales_amount", "refund_amount"}),
            (json{{"可乐", {{"sales_amount", 2000}, {"refund_amount", 1000}}},
                  {"矿泉水", {{"sales_amount", 600}, {"refund_amount", 0}}}}));

  // Goods, categories and brands: by customer and by day.
  EXPECT_EQ(report({{"type", "goods"}, {"targetId", cola}})[0]["total_amount"], 2000);
  EXPECT_EQ(byName(detail({{"type", "goods"}, {"targetId", cola}, {"groupBy", "store"}}),
                   "biz_name", {"sales_count", "refund_count"}),
            (json{{"甲超市", {{"sales_count", 2}, {"refund_count", 1}}},
                  {"乙商店", {{"sales_count", 1}, {"refund_count", 0}}}}));
  EXPECT_EQ(byName(detail({{"type", "category"}, {"targetId", drinks}, {"groupBy", "date"}}),
                   "date", {"sales_amount", "refund_amount"}),
            (json{{"2027-01-13", {{"sales_amount", 2600}, {"refund_amount", 0}}},
                  {"2027-01-14", {{"sales_amount", 1000}, {"refund_amount", 0}}},
                  {"2027-01-15", {{"sales_amount", 2000}, {"refund_amount", 1000}}}}));
  auto unfiled = report({{"type", "category"}, {"targetId", "none"}});
  EXPECT_EQ(unfiled[0]["total_amount"], 600) << "the row without a category drills as well";
  EXPECT_EQ(report({{"type", "brand"}, {"targetId", fizz}})[0]["total_amount"], 2600);

  // A member: by customer and by goods (a gift counts its unit, not an amount).
  EXPECT_EQ(byName(detail({{"type", "member"}, {"targetId", sellerMid}, {"groupBy", "goods"}}),
                   "goods_name", {"total_amount", "total_count"}),
            (json{{"可乐", {{"total_amount", 1000}, {"total_count", 1}}},
                  {"薯片", {{"total_amount", 600}, {"total_count", 4}}},
                  {"矿泉水", {{"total_amount", 0}, {"total_count", 1}}}}));
  EXPECT_EQ(byName(detail({{"type", "member"}, {"targetId", ownerMid}, {"groupBy", "store"}}),
                   "biz_name", {"total_amount"}),
            (json{{"甲超市", {{"total_amount", 1500}}}, {"乙商店", {{"total_amount", 2000}}}}));
  // The member row without an id opens as "creator" and finds nothing here, named or not.
  auto creator = report({{"type", "member"}, {"targetId", "creator"}});
  ASSERT_EQ(creator.size(), 1u);
  EXPECT_EQ(creator[0]["orders"]["orders_count"], 0);

  // Store, member and date rows agree on the whole.
  int64_t byDay = 0;
  for (const auto& r : detail({{"type", "member"}, {"targetId", ownerMid}, {"groupBy", "date"}}))
    byDay += r["total_amount"].get<int64_t>();
  EXPECT_EQ(byDay, 3500);
}

TEST_F(ReportsTest, TheListsOfARowFindTheDocumentsBehindItsFigure) {
  history();
  // What 详细 sends from a row: its filter, the counted states and the period.
  const json counted = json::array({1, 2, 3, 9});
  auto listed = [&](const std::string& folder, const json& filter) {
    json q = {{"state", counted}, {"startDay", "2027-01-01"}, {"endDay", "2027-01-31"}};
    q.update(filter);
    return ok(folder + "/listOrders", q)["total"].get<int>();
  };
  struct Case {
    const char* what;
    json filter;
    int sales, refunds;
  } cases[] = {
      {"a category", {{"categoryId", drinks}}, 3, 1},
      {"goods filed under no category", {{"categoryId", "none"}}, 1, 0},
      {"a brand", {{"brandId", fizz}}, 2, 1},
      {"goods of no brand", {{"brandId", "none"}}, 3, 0},
      {"a category on one day",
       {{"categoryId", drinks}, {"startDay", "2027-01-15"}, {"endDay", "2027-01-15"}},
       1,
       1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listed("sales/orders", c.filter), c.sales) << c.what;
    EXPECT_EQ(listed("sales/refund", c.filter), c.refunds) << c.what;
  }
  // The draft of 70 colas is no figure; without the counted states the list would show it.
  EXPECT_EQ(ok("sales/orders/listOrders", {{"categoryId", drinks}})["total"], 4);
}

TEST_F(ReportsTest, HomePageCountsTodayAndThisMonth) {
  history();
  {
    auto conn = f.db.acquire();
    for (auto [id, type, state, amount] :
         {std::tuple{"r1", "receipt", 1, 30000}, std::tuple{"r2", "receipt", 0, 50000},
          std::tuple{"p1", "payment", 1, 12345}})
      conn->execute(
          "INSERT INTO settle_orders (_id, company_id, orders_type, settle_type, orders_no, "
          "orders_date, state, actual_money, create_uid, create_time, update_time) VALUES (?, ?, "
          "?, 10, ?, ?, ?, ?, '', ?, ?)",
          {std::string(id), shop, std::string(type), std::string(id), kDay14, int64_t{state},
           int64_t{amount}, kToday, kToday});
  }
  auto home = ok("dashboard/getHomeStatsData", {});
  EXPECT_EQ(home, json::parse(R"({
    "dayData": {"orders_total_amount": 2000, "orders_total_count": 1},
    "monthData": {"orders_total_amount": 6100, "orders_total_count": 3},
    "receiptData": {"receipt_total_amount": 3000, "receipt_orders_count": 1},
    "paymentData": {"payment_total_amount": 1234.5, "payment_orders_count": 1}})"));
  // The seller counts only the sale they made, and none of the money documents.
  auto own = ok("dashboard/getHomeStatsData", {}, sellerToken);
  EXPECT_EQ(own["monthData"]["orders_total_amount"], 1600);
  EXPECT_EQ(own["dayData"]["orders_total_count"], 0);
  EXPECT_EQ(own["receiptData"]["receipt_orders_count"], 0);

  // The chart's days: only days with sales, in order; the chart asks in ms.
  auto days = ok("sales/report/groupSalesStatsByDate",
                 {{"startDay", kToday - 31 * 24 * kHour}, {"endDay", kToday}, {"dateType", "day"}});
  EXPECT_EQ(days, json::parse(R"([
    {"date": "2027-01-13", "orders_total_amount": 2500, "orders_total_count": 1},
    {"date": "2027-01-14", "orders_total_amount": 1600, "orders_total_count": 1},
    {"date": "2027-01-15", "orders_total_amount": 2000, "orders_total_count": 1}])"));
}

TEST_F(ReportsTest, MembersSeeTheirOwnDocumentsAndNoCostsWithoutTheRights) {
  history();
  auto store = report({{"type", "store"}}, sellerToken);
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store[0]["biz_name"], "乙商店");
  EXPECT_EQ(store[0]["total_amount"], 1600) << "only the seller's sale";
  for (const char* hidden : {"total_cost_amount", "total_profit_amount", "total_profit_rate"})
    EXPECT_FALSE(store[0].contains(hidden)) << hidden;
  EXPECT_FALSE(report({{"type", "store"}, {"targetId", shopB}}, sellerToken)[0].contains(
      "total_profit_amount"));
  EXPECT_EQ(call("sales/report/getSalesStatsData", {{"type", "goods"}}, sellerToken)["code"], 403);
  EXPECT_EQ(
      call("sales/report/listSalesStatsDetail",
           {{"type", "category"}, {"targetId", drinks}, {"groupBy", "date"}}, sellerToken)["code"],
      403);
  // With the rights to all and to profits, as much as the owner.
  {
    auto conn = f.db.acquire();
    conn->execute("UPDATE member SET permissions = ? WHERE company_id = ? AND _id = ?",
                  {json{"sales-store-report", "sales-report-all", "sales-profit-report"}.dump(),
                   shop, sellerMid});
  }
  EXPECT_EQ(report({{"type", "store"}}, sellerToken), report({{"type", "store"}}));
}

TEST_F(ReportsTest, BadPeriodsAndGroupingsAnswerAMessage) {
  struct Case {
    json query;
    const char* message;
  };
  const Case cases[] = {
      {{{"type", "store"}, {"startDay", "2027-01-20"}, {"endDay", "2027-01-10"}},
       "开始日期不能晚于结束日期"},
      {{{"type", "store"}, {"startDay", "2020-01-01"}, {"endDay", "2027-01-10"}},
       "统计时间范围不能超过3年"},
      {{{"type", "store"}, {"startDay", "2027-02-30"}}, "参数格式错误: 日期"},
      {{{"type", "store"}, {"startDay", json::array()}}, "参数格式错误: startDay"},
      {{{"type", "stock"}}, "参数格式错误: type"},
  };
  for (const auto& c : cases) {
    auto answer = call("sales/report/getSalesStatsData", c.query);
    EXPECT_NE(answer["code"], 0) << c.query;
    EXPECT_EQ(answer["message"], c.message) << c.query;
  }
  EXPECT_EQ(call("sales/report/listSalesStatsDetail",
                 {{"type", "store"}, {"targetId", shopA}, {"groupBy", "store"}})["message"],
            "参数格式错误: groupBy");
  EXPECT_EQ(call("sales/report/listSalesStatsDetail",
                 {{"type", "store"}, {"groupBy", "date"}})["message"],
            "参数格式错误: targetId");
  // A period before any document answers no rows, and a drill summary of zeros.
  history();
  EXPECT_EQ(report({{"type", "goods"}, {"startDay", "2020-01-01"}, {"endDay", "2020-12-31"}}),
            json::array());
  EXPECT_EQ(report({{"type", "store"},
                    {"targetId", shopA},
                    {"startDay", "2020-01-01"},
                    {"endDay", "2020-12-31"}})[0]["total_amount"],
            0);
}

// Periods longer than a month read whole months from the month totals; a period that starts
// and ends inside months reads the days at both edges. Each gives what the days add up to.
TEST_F(ReportsTest, PeriodsAcrossMonthsCountEachDayOnce) {
  const std::pair<int64_t, double> sales[] = {
      {kToday - 40 * 24 * kHour, 100}, {kToday - 16 * 24 * kHour, 200}, {kToday, 400}};
  for (auto [date, price] : sales) document("sales/orders", shopA, date, {{cola, 1, price}});
  // The sales fall on 2026-12-06, 2026-12-30 and 2027-01-15.
  const std::tuple<const char*, const char*, int> periods[] = {
      {"2026-12-01", "2027-01-31", 700}, {"2026-12-06", "2027-01-15", 700},
      {"2026-12-07", "2027-01-14", 200}, {"2026-11-01", "2026-12-31", 300},
      {"2026-12-30", "2026-12-30", 200}, {"2027-01-16", "2027-01-31", 0},
      {"2026-11-15", "2027-01-20", 700}, {"2026-12-07", "2027-01-31", 600},
      {"2027-01-01", "2027-01-14", 0}};
  for (const auto& [from, to, expected] : periods) {
    auto rows = report({{"type", "goods"}, {"startDay", from}, {"endDay", to}});
    EXPECT_EQ(rows.empty() ? 0 : rows[0]["total_amount"].get<int>(), expected)
        << from << " to " << to;
  }
}

// Editing and voiding a counted sale moves its figures with it.
TEST_F(ReportsTest, ChangedDocumentsAreCountedAsTheyNowStand) {
  auto id = document("sales/orders", shopA, kDay13, {{cola, 2, 1000}});
  EXPECT_EQ(report({{"type", "store"}})[0]["total_amount"], 2000);
  // An administrator corrects the approved sale: another customer and quantity (its date stays).
  ok("sales/orders/saveOrders",
     {{"ordersId", id},
      {"data",
       {{"store_id", shopB},
        {"orders_goods",
         {{{"goods_id", cola}, {"goods_unit", "个"}, {"goods_cnt", 3}, {"goods_price", 1000}}}}}}});
  EXPECT_EQ(byName(report({{"type", "store"}}), "biz_name", {"total_amount", "total_count"}),
            (json{{"乙商店", {{"total_amount", 3000}, {"total_count", 3}}}}));
  EXPECT_EQ(byName(detail({{"type", "goods"}, {"targetId", cola}, {"groupBy", "date"}}), "date",
                   {"sales_count"}),
            (json{{"2027-01-13", {{"sales_count", 3}}}}));
  ok("sales/orders/deleteOrders", {{"ordersId", id}});
  EXPECT_EQ(report({{"type", "store"}}), json::array()) << "voided";
  EXPECT_EQ(report({{"type", "goods"}}), json::array()) << "voided";
}

// The orders' totals per day and member follow every change of the orders they sum: after each
// step they equal the orders' own figures added up, and a member whose last order went away has
// no row left in the member report.
TEST_F(ReportsTest, TheOrdersDayTotalsFollowEveryChangeOfTheirOrders) {
  history();
  auto sellers = document("sales/orders", shopA, kDay13, {{chips, 5, 150}}, 30, 10, sellerToken);
  auto refund = document("sales/refund", shopB, kDay13, {{water, 2, 200}});
  // An approved sale edited keeps its date: its customer and lines change.
  auto edit = [&](const std::string& customer, double cnt) {
    ok("sales/orders/saveOrders", {{"ordersId", sellers},
                                   {"data",
                                    {{"store_id", customer},
                                     {"orders_goods",
                                      {{{"goods_id", chips},
                                        {"goods_unit", "个"},
                                        {"goods_cnt", cnt},
                                        {"goods_price", 150}}}}}}});
  };
  auto membersOnThe13th = [&] {
    json names = json::array();
    for (const auto& r :
         report({{"type", "member"}, {"startDay", "2027-01-13"}, {"endDay", "2027-01-13"}}))
      names.push_back(r["biz_name"]);
    return names;
  };
  EXPECT_EQ(membersOnThe13th(), (json{"老板", "小王"}));
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"booked", [] {}},
      {"edited", [&] { edit(shopB, 7); }},
      {"edited back", [&] { edit(shopA, 5); }},
      {"refund voided",
       [&] {
         ok("sales/refund/deleteOrders", {{"ordersId", refund}});
       }},
      {"sale voided",
       [&] {
         ok("sales/orders/deleteOrders", {{"ordersId", sellers}});
       }},
  };
  // Each day's, member's and side's figures added up from one table, as text.
  auto sums = [&](const std::string& table, const std::string& orders) {
    std::string figures = "CAST(SUM(" + orders + ") AS BIGINT)";
    for (const char* c : {"amount", "goods_money", "discount", "fee", "qty", "cost", "free_cost"})
      figures += std::string(", CAST(SUM(") + c + ") AS BIGINT)";
    auto conn = f.db.acquire();
    std::string out;
    conn->forEach(
        "SELECT day, member_key, maker_uid, refund, " + figures + " FROM " + table +
            " WHERE company_id = ? GROUP BY day, member_key, maker_uid, refund HAVING SUM(" +
            orders + ") <> 0 ORDER BY day, member_key, maker_uid, refund",
        {shop}, [&](const store::RowView& r) {
          for (std::size_t i = 0; i < 12; ++i)
            out += (i == 1 || i == 2 ? std::string(r.textAt(i)) : std::to_string(r.integerAt(i))) +
                   " ";
          out += "\n";
        });
    return out;
  };
  for (const auto& [step, run] : steps) {
    run();
    EXPECT_EQ(sums("sales_orders_day", "orders"), sums("sales_stats_order", "1")) << step;
  }
  EXPECT_EQ(membersOnThe13th(), json{"老板"}) << "小王's day went back to no order";
}

// Databases that held documents before the statistics were kept get them filled in when the
// schema is brought up to date, as the engine would have booked them. The documents are written
// with today's columns and no figures booked, then the step's fill runs over them: an older
// schema would lack the columns later steps gave the documents.
TEST(ReportsSchema, TheFirstFillsEqualBookingEachDocument) {
  fixture::TempDir dir;
  fixture::TestStore where{dir.path};
  auto db = where.open();
  store::migrate(*db, schemaSteps());
  const std::string company = "c1";
  const auto& sales = *documents::kindOfType("sales");
  const auto& refund = *documents::kindOfType("sales-refund");
  {
    auto conn = db->acquire();
    auto order = [&](const documents::OrderKind& kind, int64_t date, int64_t cost, bool gift) {
      documents::OrderInput in;
      in.partyId = "s1";
      in.ordersDate = date;
      for (const char* goodsId : {"g1", "g2", "g1"}) {
        documents::OrderLine l;
        l.goodsId = goodsId;
        l.unit = "个";
        l.cnt = 1500;
        l.baseCnt = 1500;
        l.price = gift ? 0 : 1234;
        l.gift = gift;
        l.totalMoney = documents::lineAmount(l.cnt, l.price);
        in.totals.count += l.cnt;
        in.totals.goods += l.totalMoney;
        in.lines.push_back(l);
      }
      in.totals.total = in.totals.goods;
      in.doc = {{"remark", ""}};
      auto id = documents::insertOrder(*conn, kind, company, in, "客户",
                                       {"u1", "甲", date % 2 ? "m1" : "", "甲"}, date);
      conn->execute("UPDATE orders SET state = 1 WHERE _id = ?", {id});
      conn->execute("UPDATE orders_goods SET cost_price = ? WHERE orders_id = ?", {cost, id});
    };
    order(sales, kDay13JustAfterMidnight, 777, false);
    order(sales, kDay14 + 1, -333, true);
    order(refund, kToday, 555, false);
  }
  auto after = db->acquire();
  EXPECT_EQ(reports::dumpSalesFacts(*after, company), "") << "nothing booked before the fill";
  // Each step's first part makes tables, which are there already; the rest fill them.
  after->begin(store::Connection::TxMode::Write);
  for (const auto& step : reports::schemaSteps())
    for (size_t i = 1; i < step.parts.size(); ++i)
      after->executeScript(step.parts[i].in(db->dialect()));
  after->commit();
  auto filled = reports::dumpSalesFacts(*after, company);
  EXPECT_GT(std::count(filled.begin(), filled.end(), '\n'), 10) << filled;
  after->begin(store::Connection::TxMode::Write);
  reports::rebuildSalesFacts(*after, company);
  EXPECT_EQ(filled, reports::dumpSalesFacts(*after, company));
  after->rollback();
}

}  // namespace
