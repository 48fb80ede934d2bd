// Trade documents through the dispatcher, as the page calls them: exact totals, refusals that
// write nothing, edits that keep what the server owns, rights enforced per document, lists,
// numbering rules, settings and themes, held orders and the computed-column call.
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "actions/idempotency.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "settings/company_defaults.h"

using namespace pelor;
using nlohmann::json;

namespace {

class DocumentsTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables = buildTables();
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, ownerToken, clerkToken, otherToken, approverToken, clerkMid;
  std::string store, supplier, cola, water;
  fixture::AreaCalls area{dispatcher, tables.functions["pelor-app"], shop, ownerToken};
  fixture::AreaCalls common{dispatcher, tables.functions["pelor-common"], shop, ownerToken};

  void SetUp() override {
    auto conn = f.db.acquire();
    auto user = [&](const char* name) {
      return accounts::createUser(*conn, {name, "", "", name}, f.clock.now);
    };
    auto owner = user("owner"), clerk = user("clerk"), other = user("other"),
         approver = user("approver");
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    std::vector<std::string> making = {"sales-orders-create", "sales-orders-query",
                                       "purchase-orders-create"};
    clerkMid = company::addMember(*conn, {shop, clerk, "Clerk", "", {}, making}, f.clock.now);
    company::addMember(*conn, {shop, other, "Other", "", {}, making}, f.clock.now);
    company::addMember(*conn,
                       {shop,
                        approver,
                        "Approver",
                        "",
                        {},
                        {"sales-orders-approve", "sales-orders-query", "sales-orders-delete"}},
                       f.clock.now);
    settings::seedCompanyDefaults(*conn, shop, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    clerkToken = f.services.sessions.issue(*conn, clerk).token;
    otherToken = f.services.sessions.issue(*conn, other).token;
    approverToken = f.services.sessions.issue(*conn, approver).token;
    store = party(*conn, "store", "KH000001", "好客超市");
    supplier = party(*conn, "supplier", "GY000001", "饮料厂");
    cola = goods(*conn, "可乐", {{"瓶", 1000}, {"箱", 12000}});
    water = goods(*conn, "矿泉水", {{"瓶", 1000}});
  }

  std::string party(store::Connection& conn, const std::string& table, const std::string& code,
                    const std::string& name) {
    auto id = "p" + code;
    conn.execute("INSERT INTO " + table +
                     " (_id, company_id, code, name, create_time, update_time) VALUES (?, ?, ?, "
                     "?, ?, ?)",
                 {id, shop, code, name, f.clock.now, f.clock.now});
    return id;
  }
  std::string goods(store::Connection& conn, const std::string& name,
                    std::vector<goods::UnitEntry> units) {
    goods::GoodsInput in;
    in.name = name;
    in.unit = units.front().name;
    in.units = units;
    for (const auto& u : units) in.skus.push_back({"", {}, u.name, u.scale, {}, "", "", 0});
    return goods::writeGoods(conn, shop, "", in, f.clock.now).id;
  }

  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }

  // goods 100 (cola 2×30 + 4×10), fee 5, discount 10 → 95 yuan.
  json order() {
    return {{"store_id", store},
            {"store", {{"_id", store}, {"name", "好客超市"}, {"contact", "王"}}},
            {"orders_date", f.clock.now},
            {"remark", "尽快"},
            {"create_remark", "内部"},
            {"orders_extend_fees", json::array({{{"name", "运费"}, {"fee", 500}}})},
            {"orders_goods", json::array({{{"goods_id", cola},
                                           {"goods_name", "可乐"},
                                           {"goods_unit", "箱"},
                                           {"goods_cnt", 2},
                                           {"goods_price", 3000},
                                           {"goods_ori_price", 3000},
                                           {"goods_rate", 100},
                                           {"total_money", 6000},
                                           {"total_ori_money", 6000},
                                           {"cost_price", 1234.5},
                                           {"weight_price", 7},
                                           {"__triggerField", "goods_cnt"}},
                                          {{"goods_id", water},
                                           {"goods_name", "矿泉水"},
                                           {"goods_unit", "瓶"},
                                           {"goods_cnt", 4},
                                           {"goods_price", 1000},
                                           {"total_money", 4000}},
                                          {{"goods_id", water},
                                           {"goods_name", "矿泉水"},
                                           {"goods_unit", "瓶"},
                                           {"goods_cnt", 1},
                                           {"goods_price", 0},
                                           {"gift", true},
                                           {"remark", "赠品"},
                                           {"total_money", 0}},
                                          {{"goods_id", ""}, {"goods_name", ""}}})},
            {"goods_total_count", 7},
            {"goods_original_money", 6000},
            {"goods_discount_money", 0},
            {"goods_total_money", 10000},
            {"orders_extend_fee", 500},
            {"orders_discount_money", 1000},
            {"orders_total_money", 9500}};
  }
  std::string save(const json& data, const std::string& token = "", const std::string& id = "") {
    return ok("sales/orders/saveOrders", {{"ordersId", id}, {"data", data}}, token);
  }
  json get(const std::string& id, const std::string& token = "") {
    return ok("sales/orders/getOrders", {{"ordersId", id}}, token);
  }
  int64_t count(const std::string& table) {
    auto conn = f.db.acquire();
    return conn->queryOne("SELECT COUNT(*) AS n FROM " + table)->integer("n");
  }
};

TEST_F(DocumentsTest, SavedTotalsAndLinesComeBackExactlyThroughEditsAndHolds) {
  auto id = save(order());
  auto doc = get(id);
  EXPECT_EQ(doc["orders_no"], "XS20270115001");
  EXPECT_EQ(doc["state"], 0);
  EXPECT_EQ(doc["create_uname"], "Owner");
  EXPECT_EQ(doc["orders_total_money"], 9500);
  EXPECT_EQ(doc["goods_total_money"], 10000);
  EXPECT_EQ(doc["unsettle_money"], 9500);
  EXPECT_EQ(doc["goods_total_count"], 7);
  ASSERT_EQ(doc["orders_goods"].size(), 3u) << "the empty trailing line is dropped";
  auto first = doc["orders_goods"][0];
  EXPECT_EQ(first["cost_price"], 1234.5);
  EXPECT_EQ(first["weight_price"], 7);
  EXPECT_FALSE(first.contains("__triggerField"));
  EXPECT_EQ(first["stock_cnt"], 0);
  EXPECT_EQ(doc["stock_orders_ids"], json::array());
  // Saving what was read, twice, changes nothing the page sent and keeps every line id.
  for (int round = 0; round < 2; ++round) {
    auto again = doc;
    for (const char* key : {"orders_no", "state", "create_uid", "_id"}) again[key] = "x";
    save(again, "", id);
    auto reread = get(id);
    EXPECT_EQ(reread["orders_goods"], doc["orders_goods"]);
    for (const char* key : {"orders_no", "orders_total_money", "goods_total_money",
                            "orders_discount_money", "orders_extend_fee", "create_uid"})
      EXPECT_EQ(reread[key], doc[key]) << key;
  }
  EXPECT_EQ(count("orders"), 1);
}

TEST_F(DocumentsTest, OneDecimalOfFenIsKeptAndTotalsMustAgreeToIt) {
  auto data = order();
  data["orders_goods"] = json::array(
      {{{"goods_id", water}, {"goods_unit", "瓶"}, {"goods_cnt", 3}, {"goods_price", 849.2}}});
  data["goods_original_money"] = 0;
  data["goods_total_money"] = 2547.6;
  data["goods_total_count"] = 3;
  data["orders_discount_money"] = 0.1;
  data["orders_total_money"] = 3047.5;
  auto doc = get(save(data));
  EXPECT_EQ(doc["orders_goods"][0]["total_money"], 2547.6) << "R1(3 × 849.2) filled in";
  EXPECT_EQ(doc["orders_total_money"], 3047.5);
  data["orders_total_money"] = 3047.6;
  EXPECT_EQ(call("sales/orders/saveOrders", {{"ordersId", ""}, {"data", data}})["message"],
            "单据金额合计有误，请刷新后重试");
}

TEST_F(DocumentsTest, BadSavesWriteNothingAndUseNoNumber) {
  struct Bad {
    const char* why;
    std::function<void(json&)> spoil;
    const char* message;
  };
  const Bad bad[] = {
      {"no customer", [](json& d) { d.erase("store_id"); }, "请选择客户"},
      {"unknown customer", [](json& d) { d["store_id"] = "nobody"; }, "客户不存在"},
      {"no line",
       [](json& d) {
         d["orders_goods"] = json::array({{{"goods_name", ""}}});
       },
       "请添加商品"},
      {"unknown goods", [](json& d) { d["orders_goods"][1]["goods_id"] = "nothing"; },
       "第2行商品不存在"},
      {"unknown unit", [](json& d) { d["orders_goods"][1]["goods_unit"] = "箱"; },
       "第2行单位不存在：箱"},
      {"quantity 0", [](json& d) { d["orders_goods"][0]["goods_cnt"] = 0; }, "第1行数量不能为0"},
      {"negative price", [](json& d) { d["orders_goods"][2]["goods_price"] = -1; },
       "第3行单价不能为负数"},
      {"text quantity", [](json& d) { d["orders_goods"][0]["goods_cnt"] = "two"; },
       "参数格式错误: 第1行goods_cnt"},
      {"discount above goods",
       [](json& d) {
         d["orders_discount_money"] = 10000.1;
         d["orders_total_money"] = 499.9;
       },
       "整单优惠不能大于商品总金额"},
      {"line total off", [](json& d) { d["orders_goods"][0]["total_money"] = 6001; },
       "单据金额合计有误，请刷新后重试"},
      {"header total off", [](json& d) { d["orders_total_money"] = 9501; },
       "单据金额合计有误，请刷新后重试"},
      {"count off", [](json& d) { d["goods_total_count"] = 8; }, "单据金额合计有误，请刷新后重试"},
      {"overflowing amount",
       [](json& d) {
         d["orders_goods"][0]["goods_cnt"] = 1e12;
         d["orders_goods"][0].erase("total_money");
       },
       "第1行金额或数量超出范围"},
  };
  for (const auto& b : bad) {
    auto data = order();
    b.spoil(data);
    auto answer = call("sales/orders/saveOrders", {{"ordersId", ""}, {"data", data}});
    EXPECT_NE(answer["code"], 0) << b.why;
    EXPECT_EQ(answer["message"], b.message) << b.why;
  }
  EXPECT_EQ(count("orders"), 0);
  EXPECT_EQ(count("orders_goods"), 0);
  EXPECT_EQ(get(save(order()))["orders_no"], "XS20270115001") << "no number was used up";
  auto foreign = call("sales/orders/saveOrders", {{"ordersId", "x"}, {"data", order()}});
  EXPECT_EQ(foreign["message"], "单据不存在");
}

// A save sent twice (a double click, a retry after a lost answer) makes one document and uses
// one number; a different order right after it is a document of its own.
TEST_F(DocumentsTest, ADoubleSubmittedSaveCreatesOneDocument) {
  auto first = save(order());
  EXPECT_EQ(save(order()), first);
  auto other = order();
  other["remark"] = "另一单";
  auto second = save(other);
  EXPECT_NE(second, first);
  EXPECT_EQ(count("orders"), 2);
  EXPECT_EQ(get(second)["orders_no"], "XS20270115002");
  f.clock.now += actions::kIdempotencyWindowMs + 1;
  EXPECT_NE(save(order()), first);  // past the window the same body is a new order
}

TEST_F(DocumentsTest, AnEditKeepsDateNumberMakerInternalRemarkAndFees) {
  auto id = save(order(), clerkToken);
  auto changed = order();
  changed["orders_date"] = f.clock.now + 86'400'000;
  changed["create_remark"] = "";
  changed["orders_extend_fees"] = json::array();
  changed["remark"] = "改了";
  changed["create_mid"] = "someone";
  f.clock.now += 3'600'000;
  save(changed, approverToken, id);
  auto doc = get(id);
  EXPECT_EQ(doc["orders_date"], f.clock.now - 3'600'000);
  EXPECT_EQ(doc["orders_no"], "XS20270115001");
  EXPECT_EQ(doc["create_remark"], "内部");
  EXPECT_EQ(doc["orders_extend_fees"][0]["fee"], 500);
  EXPECT_EQ(doc["create_uname"], "Clerk");
  EXPECT_EQ(doc["create_mid"], clerkMid) << "only admins name the salesperson";
  EXPECT_EQ(doc["remark"], "改了");
}

TEST_F(DocumentsTest, RightsAndStatesAreEnforcedWhateverThePageOffers) {
  auto id = save(order(), clerkToken);
  auto act = [&](const char* action, const std::string& token) {
    return call(std::string("sales/orders/") + action, {{"ordersId", id}}, token);
  };
  EXPECT_EQ(act("approvedOrders", clerkToken)["code"], 403);
  EXPECT_EQ(act("deleteOrders", otherToken)["code"], 403);
  EXPECT_EQ(call("sales/orders/getOrders", {{"ordersId", id}}, otherToken)["message"], "单据不存在")
      << "members without query-orders-all read only their own documents";
  EXPECT_EQ(act("approvedOrders", approverToken)["code"], 0);
  EXPECT_EQ(act("approvedOrders", approverToken)["message"], "当前单据状态不允许该操作");
  auto doc = get(id);
  EXPECT_EQ(doc["state"], 1);
  EXPECT_EQ(doc["approved_name"], "Approver");
  EXPECT_EQ(
      call("sales/orders/saveOrders", {{"ordersId", id}, {"data", order()}}, clerkToken)["code"],
      403)
      << "the maker edits only at state 0";
  EXPECT_EQ(act("completeOrders", ownerToken)["message"], "当前单据状态不允许该操作");
  EXPECT_EQ(act("deleteOrders", clerkToken)["code"], 403);
  EXPECT_EQ(act("deleteOrders", approverToken)["code"], 0);
  EXPECT_EQ(act("approvedOrders", ownerToken)["message"], "单据不存在") << "voided is gone";
  EXPECT_EQ(ok("sales/orders/listOrders", {})["total"], 0);
}

TEST_F(DocumentsTest, ApprovedDocumentsAreOwedUntilVoided) {
  auto arrears = [&] {
    return ok("store/index/getStore", {{"storeId", store}})["account"]["current_arrears"];
  };
  auto sale = save(order());
  EXPECT_EQ(arrears(), 0) << "a document at state 0 counts nowhere";
  ok("sales/orders/approvedOrders", {{"ordersId", sale}});
  EXPECT_EQ(arrears(), 9500);
  auto refund = order();
  refund["orders_goods"] = json::array(
      {{{"goods_id", water}, {"goods_unit", "瓶"}, {"goods_cnt", 1}, {"goods_price", 1000.5}}});
  refund["goods_total_count"] = 1;
  refund["goods_original_money"] = 0;
  refund["goods_total_money"] = 1000.5;
  refund["orders_extend_fee"] = 0;
  refund["orders_discount_money"] = 0;
  refund["orders_total_money"] = 1000.5;
  auto back = ok("sales/refund/saveOrders", {{"ordersId", ""}, {"data", refund}});
  ok("sales/refund/approvedOrders", {{"ordersId", back}});
  EXPECT_EQ(arrears(), 8499.5);
  ok("sales/orders/deleteOrders", {{"ordersId", sale}});
  EXPECT_EQ(arrears(), -1000.5);
}

TEST_F(DocumentsTest, ListFiltersByDayCustomerAndMaker) {
  const int64_t day = 86'400'000;
  auto other = [&] {
    auto conn = f.db.acquire();
    return party(*conn, "store", "KH000002", "隔壁");
  }();
  for (int i = 0; i < 5; ++i) {
    auto data = order();
    data["orders_date"] = f.clock.now + i * day;
    if (i == 4) data["store_id"] = other;
    save(data, i % 2 ? clerkToken : otherToken);
  }
  auto list = [&](json q, const std::string& token = "") {
    return ok("sales/orders/listOrders", q, token);
  };
  // 1800000000000 ms is 2027-01-15 16:00 in Shanghai; the five days are 15th–19th.
  auto range = list(
      {{"startDay", "2027-01-16"}, {"endDay", "2027-01-18"}, {"storeId", store}, {"pageSize", 2}});
  EXPECT_EQ(range["total"], 3);
  ASSERT_EQ(range["data"].size(), 2u);
  EXPECT_EQ(range["data"][0]["orders_date"], f.clock.now + 3 * day) << "newest first";
  EXPECT_FALSE(range["data"][0].contains("orders_goods"));
  EXPECT_EQ(list({{"storeId", other}})["total"], 1);
  EXPECT_EQ(list({}, clerkToken)["total"], 2) << "the clerk sees their own";
  EXPECT_EQ(list({{"keyword", "隔壁"}, {"keytype", "store"}})["total"], 1);
  EXPECT_EQ(list({{"goodsId", cola}})["total"], 5);
  EXPECT_EQ(list({{"state", json::array({1, 9})}})["total"], 0);
  EXPECT_EQ(list({{"state", 0}})["total"], 5);
  EXPECT_EQ(call("sales/orders/listOrders", {{"startDay", "15/01/2027"}})["code"], "invalid-param");
}

TEST_F(DocumentsTest, PurchaseKindsUseTheSupplierAndTheirOwnNumbers) {
  auto data = order();
  data.erase("store_id");
  data["supplier_id"] = supplier;
  auto id = ok("purchase/orders/saveOrders", {{"ordersId", ""}, {"data", data}});
  auto doc = ok("purchase/orders/getOrders", {{"ordersId", id}});
  EXPECT_EQ(doc["orders_no"], "CG20270115001");
  EXPECT_EQ(doc["supplier"]["name"], "饮料厂");
  EXPECT_EQ(call("sales/orders/getOrders", {{"ordersId", id}})["message"], "单据不存在");
  EXPECT_EQ(
      call("purchase/refund/saveOrders", {{"ordersId", ""}, {"data", data}}, clerkToken)["code"],
      403);
}

TEST_F(DocumentsTest, NumberingRulesShapeTheNextNumber) {
  auto rules = ok("system/setting/listBillNoSet", {});
  ASSERT_EQ(rules["total"], 13);
  auto sales = rules["data"][0];
  EXPECT_EQ(sales["desc"], "{XS}{YYYYMMDD}{###}");
  auto saveRule = [&](json data) {
    return call("system/setting/saveBillNoSet", {{"id", sales["_id"]}, {"data", data}});
  };
  EXPECT_EQ(
      saveRule({{"prefix", "X"}, {"rule", "YYYY"}, {"setNum", 3}, {"initSeqNo", 1}})["message"],
      "长度在2-6个字符");
  EXPECT_EQ(
      saveRule({{"prefix", "XS"}, {"rule", "DDYYYY"}, {"setNum", 3}, {"initSeqNo", 1}})["code"],
      "invalid-param");
  EXPECT_EQ(
      saveRule({{"prefix", "SO"}, {"rule", "YYYYMM"}, {"setNum", 2}, {"initSeqNo", 120}})["code"],
      0);
  EXPECT_EQ(get(save(order()))["orders_no"], "SO202701120");
  auto next = order();
  next["remark"] = "第二单";  // the same body again would be taken as a double submit
  EXPECT_EQ(get(save(next))["orders_no"], "SO202701121");
  EXPECT_EQ(ok("system/setting/listBillNoSet", {})["data"][0]["sequence"], 121);
  EXPECT_EQ(call("system/setting/listBillNoSet", {}, clerkToken)["code"], 403);
}

TEST_F(DocumentsTest, SettingsAndThemesAreStoredPerCompanyAndName) {
  EXPECT_EQ(ok("system/setting/getSettingData", {{"name", "sales"}}), json::object());
  ok("system/setting/saveSettingData", {{"name", "sales"}, {"data", {{"enableGiftZeroCost", 1}}}});
  EXPECT_EQ(call("system/setting/saveSettingData", {{"name", "sales"}, {"data", json::object()}},
                 clerkToken)["code"],
            403);
  auto all = ok("system/setting/getSettings", {{"names", {"sales", "stock"}}});
  EXPECT_EQ(all[0]["data"]["enableGiftZeroCost"], 1);
  EXPECT_EQ(all[1]["data"], json::object());
  EXPECT_TRUE(ok("system/setting/getThemeData", {{"name", "salesOrdersForm"}}).is_null());
  json theme = {{"tableColumns", {{{"name", "goods_name"}, {"label", "名称"}}}}};
  ok("system/setting/saveThemeData", {{"name", "salesOrdersForm"}, {"data", theme}}, clerkToken);
  EXPECT_EQ(ok("system/setting/getThemeData", {{"name", "salesOrdersForm"}}), theme);
  EXPECT_EQ(call("system/setting/saveThemeData", {{"name", "../x"}, {"data", theme}})["code"],
            "invalid-param");
}

TEST_F(DocumentsTest, HeldOrdersBelongToTheirClerk) {
  auto hold = [&](const std::string& token, const std::string& id, const std::string& remark) {
    return ok("system/pending/saveOrders",
              {{"ordersType", "sales"}, {"data", order()}, {"remark", remark}, {"ordersId", id}},
              token)
        .get<std::string>();
  };
  auto mine = hold(clerkToken, "", "好客超市");
  hold(clerkToken, "", "第二张");
  auto theirs = hold(otherToken, "", "别人的");
  ok("system/pending/saveOrders",
     {{"ordersType", "purchase"}, {"data", json::object()}, {"remark", "采购"}}, clerkToken);
  EXPECT_EQ(hold(clerkToken, mine, "改过"), mine) << "holding again overwrites the bound record";
  auto list = ok("system/pending/listOrders", {{"ordersType", "sales"}}, clerkToken);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["data"]["orders_total_money"], 9500);
  EXPECT_EQ(
      call(
          "system/pending/saveOrders",
          {{"ordersType", "sales"}, {"data", json::object()}, {"remark", ""}, {"ordersId", theirs}},
          clerkToken)["message"],
      "挂单记录不存在");
  ok("system/pending/deleteOrders", {{"ordersType", "sales"}, {"ordersId", theirs}}, clerkToken);
  ok("system/pending/deleteOrders", {{"ordersType", "sales"}, {"ordersId", ""}}, clerkToken);
  EXPECT_EQ(ok("system/pending/listOrders", {{"ordersType", "sales"}}, clerkToken).size(), 0u);
  EXPECT_EQ(ok("system/pending/listOrders", {{"ordersType", "purchase"}}, clerkToken).size(), 1u);
  EXPECT_EQ(ok("system/pending/listOrders", {{"ordersType", "sales"}}, otherToken).size(), 1u)
      << "clearing all never touches another clerk's records";
}

TEST_F(DocumentsTest, RowDatasEvaluateInDependencyOrderAndReportErrors) {
  json row = {{"goods_cnt", 3}, {"goods_price", 2.5}, {"__triggerField", "goods_cnt"}};
  json columns = {
      {{"name", "double_money"}, {"label", "双倍"}, {"valueArgs", "{base_money}*2"}},
      {{"name", "base_money"}, {"label", "基础"}, {"valueArgs", "{goods_cnt}*{goods_price}"}},
      {{"name", "unknown"}, {"label", "未知"}, {"valueFunc", "myFunc"}}};
  auto out = common.ok("dynamic/getRowDatas", {{"row", row}, {"columns", columns}});
  EXPECT_EQ(out, json::parse(R"([{"name":"double_money","value":15},
    {"name":"base_money","value":7.5},{"name":"unknown","value":""}])"));
  columns[1]["valueArgs"] = "{double_money}/2";
  EXPECT_EQ(common.call("dynamic/getRowDatas", {{"row", row}, {"columns", columns}})["message"],
            "字段[双倍]，计算错误：循环引用");
  columns = {{{"name", "x"}, {"label", "X"}, {"valueArgs", "{goods_cnt}/0"}}};
  EXPECT_EQ(common.call("dynamic/getRowDatas", {{"row", row}, {"columns", columns}})["message"],
            "字段[X]，计算错误：{goods_cnt}/0");
}

}  // namespace
