// Trade documents through the dispatcher, as the page calls them: exact totals, refusals that
// write nothing, edits that keep what the server owns, rights enforced per document, lists,
// numbering rules, settings and themes, held orders and the computed-column call.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "actions/idempotency.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "documents/order_kind.h"
#include "documents/order_prices.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "shop_suite.h"
#include "xlsx_text.h"

using namespace pelor;
using nlohmann::json;

namespace {

class DocumentsTest : public fixture::ShopSuite {
 protected:
  actions::ActionTable commonTable;
  std::string clerkToken, otherToken, approverToken, clerkMid;
  std::string store, supplier, cola, water;
  fixture::AreaCalls common{dispatcher, commonTable, shop, ownerToken};

  void SetUp() override {
    auto all = buildTables();
    table = all.functions.at("pelor-app");
    commonTable = all.functions.at("pelor-common");
    openShop();
    std::vector<std::string> making = {"sales-orders-create", "sales-orders-query",
                                       "purchase-orders-create", "query-store-all"};
    clerkToken = member("clerk", "Clerk", making, &clerkMid);
    otherToken = member("other", "Other", making);
    approverToken = member("approver", "Approver",
                           {"sales-orders-approve", "sales-orders-query", "sales-orders-delete",
                            "sales-orders-export", "query-orders-all", "query-store-all"});
    auto conn = f.db.acquire();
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
  // A document of plain lines {goods, unit, quantity, price in fen}; the server fills the totals.
  json plain(const std::vector<std::tuple<std::string, std::string, double, double>>& lines,
             const std::string& partyKey = "store_id") {
    json goods = json::array();
    for (const auto& [id, unit, cnt, price] : lines)
      goods.push_back(
          {{"goods_id", id}, {"goods_unit", unit}, {"goods_cnt", cnt}, {"goods_price", price}});
    return {{partyKey, partyKey == "store_id" ? store : supplier}, {"orders_goods", goods}};
  }
  int64_t count(const std::string& table) {
    auto conn = f.db.acquire();
    return conn->queryOne("SELECT COUNT(*) AS n FROM " + table)->integer("n");
  }
  std::string defaultWarehouse() {
    auto conn = f.db.acquire();
    return conn
        ->queryOne("SELECT _id FROM warehouse WHERE company_id = ? AND is_default = 1", {shop})
        ->text("_id");
  }
  // A sale of order() approved and stocked out (`remark` tells apart bodies that would otherwise
  // be one repeated create); answers its id and the line id of its 2 cases of cola.
  std::pair<std::string, std::string> stockedOutSale(const std::string& remark = "") {
    auto data = order();
    data["remark"] = remark;
    auto sale = save(data);
    ok("sales/orders/approvedOrders", {{"ordersId", sale}});
    ok("sales/orders/applyStockOrders", {{"ordersId", sale}, {"warehouseId", defaultWarehouse()}});
    return {sale, get(sale)["orders_goods"][0]["line_id"]};
  }
  // A refund made from `sale` of `cnt` `name` in `unit` at 1 fen, taking back the sale's line
  // `lineId` ("" names none).
  json refundOf(const std::string& sale, const std::string& goods, const std::string& name,
                const std::string& unit, double cnt, const std::string& lineId,
                const std::string& party = "") {
    auto data = plain({{goods, unit, cnt, 100}});
    data["src_orders_id"] = sale;
    if (!party.empty()) data["store_id"] = party;
    data["orders_goods"][0]["goods_name"] = name;
    if (!lineId.empty()) data["orders_goods"][0]["src_line_id"] = lineId;
    return data;
  }
  // A document of `folder` ("sales/orders", "purchase/refund", ...) of `cnt` bottles of
  // `goodsId` (named `name`) at 1 yuan, approved and applied to the default warehouse.
  std::string stocked(const std::string& folder, const std::string& goodsId, const char* name,
                      double cnt) {
    auto data = plain({{goodsId, "瓶", cnt, 100}},
                      folder.starts_with("sales") ? "store_id" : "supplier_id");
    data["orders_goods"][0]["goods_name"] = name;
    data["remark"] = "stocked " + std::to_string(++made);
    std::string id = ok(folder + "/saveOrders", {{"ordersId", ""}, {"data", data}});
    ok(folder + "/approvedOrders", {{"ordersId", id}});
    ok(folder + "/applyStockOrders", {{"ordersId", id}, {"warehouseId", defaultWarehouse()}});
    return id;
  }
  // Settles a document of `folder` in full with the money document its kind takes.
  void settleInFull(const std::string& folder, const std::string& id) {
    static const std::map<std::string, std::pair<const char*, int>> money = {
        {"sales/orders", {"receipt", 10}},
        {"sales/refund", {"payment", 11}},
        {"purchase/orders", {"payment", 20}},
        {"purchase/refund", {"receipt", 21}}};
    auto [family, settleType] = money.at(folder);
    bool customer = folder.starts_with("sales");
    auto doc = ok(folder + "/getOrders", {{"ordersId", id}});
    json line = {{"orders_id", id},
                 {"orders_type", doc["orders_type"]},
                 {"settle_money", doc["orders_total_money"]}};
    json data = {{"biz_type", customer ? 1 : 2},
                 {"biz_id", customer ? store : supplier},
                 {"settle_type", settleType},
                 {"orders_date", f.clock.now},
                 {"orders_list", json::array({line})},
                 {"actual_money", doc["orders_total_money"]},
                 {"discount_money", 0},
                 {"account_id", "10"}};
    auto finance = std::string("finance/") + family;
    std::string made = ok(finance + "/createOrders", {{"ordersId", ""}, {"data", data}});
    ok(finance + "/approvedOrders", {{"ordersId", made}});
  }
  // The goods' stock over every warehouse, in thousandths of its base unit.
  int64_t inStock(const std::string& goodsId) {
    auto conn = f.db.acquire();
    return conn
        ->queryOne(
            "SELECT COALESCE(SUM(remain_count), 0) AS n FROM stock WHERE company_id = ? "
            "AND goods_id = ?",
            {shop, goodsId})
        ->integer("n");
  }
  int made = 0;
  json saveRefund(const json& data, const std::string& remark = "") {
    auto body = data;
    body["remark"] = remark;
    return call("sales/refund/saveOrders", {{"ordersId", ""}, {"data", body}});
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
  EXPECT_FALSE(first.contains("cost_price")) << "the server's, and a draft has none";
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

// A stored order is answered as text written line by line: it must read exactly as the dump of
// its value, with each key once and in order, whatever keys the page saved with a line.
TEST_F(DocumentsTest, AnOrderIsAnsweredAsTheDumpOfItsValue) {
  auto data = order();
  auto& line = data["orders_goods"][1];
  line["goods_cnt"] = "4";       // a saved text where the column answers a number
  line["aaa_first"] = "在最前";  // keys before, between and after the line's own columns
  line["goods_img"] = "a.png";
  line["src_line_id"] = "dropped";  // the server's link, and this line has none
  line["zzz_last"] = {{"b", 1}, {"a", "\"\\"}};
  auto id = save(data);
  actions::Envelope env;
  env.action = "sales/orders/getOrders";
  env.data = {{"ordersId", id}};
  env.companyId = shop;
  env.token = ownerToken;
  auto text = dispatcher.callFunction(table, env).dump();
  EXPECT_EQ(json::parse(text).dump(), text);
  auto back = json::parse(text)["data"]["orders_goods"][1];
  EXPECT_EQ(back["goods_cnt"], 4);
  EXPECT_FALSE(back.contains("src_line_id"));
  EXPECT_EQ(back["zzz_last"]["a"], "\"\\");
  EXPECT_EQ(back["aaa_first"], "在最前");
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
       "第1行金额与数量、单价不符，请刷新后重试"},
      // The header agrees with the faked line: 10 × 300 sent as 1 was stored as 0.01.
      {"line amount not quantity × price",
       [](json& d) {
         auto& line = d["orders_goods"][0];
         line = {{"goods_id", line["goods_id"]},
                 {"goods_unit", "箱"},
                 {"goods_cnt", 10},
                 {"goods_price", 300},
                 {"total_money", 1}};
         d["goods_total_count"] = 15;
         d["goods_original_money"] = 0;
         d["goods_total_money"] = 4001;
         d["orders_total_money"] = 3501;
       },
       "第1行金额与数量、单价不符，请刷新后重试"},
      {"original amount off", [](json& d) { d["orders_goods"][0]["total_ori_money"] = 6001; },
       "第1行原价金额与数量、原价不符，请刷新后重试"},
      {"negative quantity on an ordinary line",
       [](json& d) {
         d["orders_goods"][1]["goods_cnt"] = -4;
         d["orders_goods"][1]["total_money"] = -4000;
       },
       "第2行数量不能为负数"},
      {"header total off", [](json& d) { d["orders_total_money"] = 9501; },
       "单据金额合计有误，请刷新后重试"},
      {"count off", [](json& d) { d["goods_total_count"] = 8; }, "单据金额合计有误，请刷新后重试"},
      {"price past the goods bound",
       [](json& d) { d["orders_goods"][0]["goods_price"] = 100'000'000'000'000; },
       "第1行金额或数量超出范围"},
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

// A line's amount is the server's: quantity × price, or what the company's form theme makes of
// them (the cloth trade's yard and metre conversions, an expression of the line); a sent amount
// that differs is refused, on every kind. Only a return line goes negative.
TEST_F(DocumentsTest, LineAmountsAreTheServersAsTheFormThemeMakesThem) {
  auto amountColumn = [](const char* fn, const char* args) {
    return json{{"tableColumns",
                 json::array({{{"name", "total_money"}, {"valueFunc", fn}, {"valueArgs", args}}})}};
  };
  struct Case {
    const char* folder;
    const char* theme;  // the form theme saved first, "" for none
    json themeSet;
    json total;  // of 10 bottles at 5 yuan (500 fen)
  } cases[] = {
      {"sales/orders", "", nullptr, 5000},
      {"sales/orders", "salesOrdersForm", amountColumn("bhTotalMoneyFunc", ""), 5468},
      {"sales/orders", "salesOrdersForm", amountColumn("bhMiTotalMoneyFunc", ""), 4572},
      {"sales/orders", "salesOrdersForm", amountColumn("comTotalMoneyFunc", ""), 5000},
      {"purchase/orders", "purchaseOrdersForm",
       amountColumn("comTotalMoneyFunc", "{goods_cnt}*{goods_price}*2"), 10000},
      {"sales/refund", "", nullptr, 5000},
  };
  for (const auto& c : cases) {
    if (*c.theme) ok("system/setting/saveThemeData", {{"name", c.theme}, {"data", c.themeSet}});
    auto data = plain({{water, "瓶", 10, 500}},
                      c.folder == std::string("purchase/orders") ? "supplier_id" : "store_id");
    data["remark"] = c.themeSet.dump();  // not a repeat of the case before
    auto id = ok(std::string(c.folder) + "/saveOrders", {{"ordersId", ""}, {"data", data}});
    auto line = ok(std::string(c.folder) + "/getOrders", {{"ordersId", id}})["orders_goods"][0];
    EXPECT_EQ(line["total_money"], c.total) << c.folder << " " << c.themeSet.dump();
    data["orders_goods"][0]["total_money"] = c.total.get<double>() + 0.1;
    EXPECT_EQ(
        call(std::string(c.folder) + "/saveOrders", {{"ordersId", ""}, {"data", data}})["message"],
        "第1行金额与数量、单价不符，请刷新后重试")
        << c.folder << " " << c.themeSet.dump();
  }
  auto returned = plain({{water, "瓶", -2, 500}});
  returned["orders_goods"][0]["reverse"] = true;
  auto id = save(returned);
  EXPECT_EQ(get(id)["orders_goods"][0]["total_money"], -1000) << "a return line goes negative";
}

// A line's cost and profit are the server's: the goods' cost when the document was approved,
// for sales and their refunds, answered alike by the document's read and its print view, only to
// members who may see costs and only once approved (a draft has none yet). Whatever cost, profit,
// quantity or link the page saved with a line is never answered; an edit of an approved sale
// keeps its lines costed.
TEST_F(DocumentsTest, ALinesCostAndProfitAreTheServers) {
  std::string printerToken;
  {
    auto conn = f.db.acquire();
    conn->execute("UPDATE goods SET cost_price = 800 WHERE company_id = ? AND _id = ?",
                  {shop, water});
    auto printer = accounts::createUser(*conn, {"printer", "", "", "printer"}, f.clock.now);
    company::addMember(
        *conn,
        {shop,
         printer,
         "Printer",
         "",
         {},
         {"sales-orders-print", "sales-orders-query", "purchase-orders-query", "query-orders-all"}},
        f.clock.now);
    printerToken = f.services.sessions.issue(*conn, printer).token;
  }
  const json pageFigures = {
      {"cost_price", 1},        {"cost_amount", 1},         {"cost_money", 1},
      {"profit_amount", 99999}, {"profit_money", 299},      {"profit_rate", 99},
      {"stock_cnt", 4},         {"sales_goods_cnt", 4},     {"refund_goods_cnt", 4},
      {"src_line_id", "fake"},  {"cost_price_snapshot", 1}, {"orders_id", "fake"}};
  auto data = order();
  data["orders_goods"][1].update(pageFigures);
  auto sale = save(data);
  auto bought = plain({{water, "瓶", 4, 500}}, "supplier_id");
  bought["orders_goods"][0].update(pageFigures);
  auto purchase = ok("purchase/orders/saveOrders", {{"ordersId", ""}, {"data", bought}});
  // The water line of 4 bottles at 10 yuan, as each member reads it each way.
  auto waterLines = [&](const std::string& folder, const std::string& id) {
    std::vector<json> out;
    auto line = folder == "sales/orders" ? 1 : 0;
    for (const auto& token : {ownerToken, printerToken}) {
      out.push_back(ok(folder + "/getOrders", {{"ordersId", id}}, token)["orders_goods"][line]);
      auto view = call(folder + "/getOrdersView", {{"ordersId", id}}, token);
      if (view["code"] == 0) out.push_back(view["data"]["orders"]["orders_goods"][line]);
    }
    return out;
  };
  const json noCost = json::object();
  const json costed = {{"cost_price", 80}, {"cost_amount", 320}, {"profit_amount", 3680}};
  auto expectCosts = [&](const std::string& folder, const std::string& id,
                         const std::vector<json>& expected, const char* when) {
    auto lines = waterLines(folder, id);
    ASSERT_EQ(lines.size(), expected.size()) << when;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      json figures = json::object();
      for (const auto& [key, value] : pageFigures.items())
        if (lines[i].contains(key) && key != "stock_cnt" && key != "sales_goods_cnt")
          figures[key] = lines[i][key];
      EXPECT_EQ(figures, expected[i]) << folder << " " << when << " read " << i;
      // The quantities the server keeps: what stock took, and what sales took of an advance.
      EXPECT_EQ(lines[i]["stock_cnt"], std::string(when) == "stocked out" ? 4 : 0)
          << folder << " " << when << " read " << i;
      EXPECT_EQ(lines[i]["sales_goods_cnt"], 0) << folder << " " << when << " read " << i;
    }
  };
  // The owner reads and prints; the printer, without the cost right, reads and prints sales.
  expectCosts("sales/orders", sale, {noCost, noCost, noCost, noCost}, "draft");
  ok("sales/orders/approvedOrders", {{"ordersId", sale}});
  expectCosts("sales/orders", sale, {costed, costed, noCost, noCost}, "approved");
  save(get(sale), approverToken, sale);
  expectCosts("sales/orders", sale, {costed, costed, noCost, noCost}, "approved and edited");
  ok("sales/orders/applyStockOrders", {{"ordersId", sale}, {"warehouseId", defaultWarehouse()}});
  f.db.acquire()->execute("UPDATE goods SET cost_price = 250 WHERE _id = ?", {water});
  expectCosts("sales/orders", sale, {costed, costed, noCost, noCost}, "stocked out");
  // Lines saved before these fields were dropped from what the page sends read the same.
  f.db.acquire()->execute("UPDATE orders_goods SET doc = ? WHERE orders_id = ?",
                          {pageFigures.dump(), sale});
  expectCosts("sales/orders", sale, {costed, costed, noCost, noCost}, "stocked out");
  ok("purchase/orders/approvedOrders", {{"ordersId", purchase}});
  expectCosts("purchase/orders", purchase, {noCost, noCost, noCost}, "approved");
}

// A connection that runs statements on another and records what it wrote.
class RecordingConnection : public store::Connection {
 public:
  explicit RecordingConnection(store::Connection& inner) : inner_(inner) {}
  std::vector<store::Statement> written;
  store::Rows query(const std::string& sql, const store::Params& params) override {
    return inner_.query(sql, params);
  }
  int64_t execute(const std::string& sql, const store::Params& params) override {
    written.push_back({sql, params});
    return inner_.execute(sql, params);
  }
  void executeScript(const std::string& script) override { inner_.executeScript(script); }
  void begin(TxMode mode) override { inner_.begin(mode); }
  void commit() override { inner_.commit(); }
  void rollback() override { inner_.rollback(); }
  store::Dialect dialect() const override { return inner_.dialect(); }

 private:
  store::Connection& inner_;
};

// Two approvals naming the same customer price rows in opposite line order deadlocked on
// PostgreSQL: the rows are written in key order, whatever the order of the lines.
TEST_F(DocumentsTest, ApprovalWritesTheLastPricesInKeyOrder) {
  auto [first, second] = std::minmax(cola, water);
  auto id = save(plain({{second, "瓶", 1, 100}, {first, "瓶", 1, 200}, {second, "瓶", 1, 300}}));
  auto conn = f.db.acquire();
  RecordingConnection recording(*conn);
  documents::recordApprovalPrices(recording, *documents::kindOfType("sales"), shop, id, store,
                                  f.clock.now);
  std::vector<std::string> goods;
  std::vector<int64_t> prices;
  for (const auto& s : recording.written)
    if (s.sql.find("party_price") != std::string::npos) {
      goods.push_back(std::get<std::string>(s.params[3]));
      prices.push_back(std::get<int64_t>(s.params[5]));
    }
  EXPECT_EQ(goods, (std::vector<std::string>{first, second}));
  EXPECT_EQ(prices, (std::vector<int64_t>{2000, 3000})) << "the later line of a goods wins";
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

// A rule edited back to an older format may meet numbers already issued: they are skipped.
TEST_F(DocumentsTest, ANumberInUseIsSkipped) {
  auto first = save(order());
  f.db.acquire()->execute("UPDATE orders SET orders_no = 'XS20270115002' WHERE _id = ?", {first});
  auto other = order();
  other["remark"] = "另一单";
  EXPECT_EQ(get(save(other))["orders_no"], "XS20270115003");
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
  EXPECT_EQ(act("deleteOrders", otherToken)["message"], "单据不存在")
      << "a member acts only on documents they may read";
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

// Two clerks on one stale page: the same button means another step in another state, so an act
// naming the state the page showed is refused once the document moved on, and changes nothing.
TEST_F(DocumentsTest, AnActOnAStateSeenBeforeIsRefusedOnceItMovedOn) {
  auto id = save(order());
  auto act = [&](const char* action, int seen) {
    return call(std::string("sales/orders/") + action, {{"ordersId", id}, {"state", seen}});
  };
  EXPECT_EQ(act("approvedOrders", 0)["code"], 0);
  const std::pair<const char*, int> stale[] = {
      {"approvedOrders", 0}, {"deleteOrders", 0}, {"cancelOrders", 2}, {"completeOrders", 3}};
  for (const auto& [action, seen] : stale) {
    auto answer = act(action, seen);
    EXPECT_EQ(answer["message"], "单据状态已变更，请刷新") << action;
  }
  EXPECT_EQ(call("sales/orders/applyStockOrders",
                 {{"ordersId", id}, {"state", 0}, {"warehouseId", "w1"}})["message"],
            "单据状态已变更，请刷新");
  auto doc = get(id);
  EXPECT_EQ(doc["state"], 1);
  EXPECT_EQ(doc["void"], 0);
  EXPECT_EQ(act("deleteOrders", 1)["code"], 0) << "the state it shows now";
}

// A form saved names the revision of the document it was read at: once a colleague approved (or
// otherwise changed) the document, the save is refused and replaces nothing. Whoever saves, the
// maker edits only below approval.
TEST_F(DocumentsTest, ASaveOfADocumentChangedSinceItsFormWasReadIsRefused) {
  auto id = save(order(), clerkToken);
  auto saveSeen = [&](const json& revision, const std::string& token, double cnt) {
    auto data = order();
    data["orders_goods"][1]["goods_cnt"] = cnt;
    data["orders_goods"][1]["total_money"] = cnt * 1000;
    data["goods_total_count"] = 3 + cnt;
    data["goods_total_money"] = 6000 + cnt * 1000;
    data["orders_total_money"] = 6000 + cnt * 1000 - 500;
    return call("sales/orders/saveOrders",
                {{"ordersId", id}, {"data", data}, {"revision", revision}}, token);
  };
  auto read = get(id)["revision"];
  ok("sales/orders/approvedOrders", {{"ordersId", id}}, approverToken);
  for (const auto& token : {clerkToken, ownerToken})
    EXPECT_EQ(saveSeen(read, token, 5)["message"], "单据状态已变更，请刷新");
  auto approved = get(id);
  EXPECT_EQ(approved["state"], 1);
  EXPECT_EQ(approved["orders_total_money"], 9500) << "the approved figures stand";
  EXPECT_EQ(saveSeen(approved["revision"], clerkToken, 5)["code"], 403)
      << "the maker edits an approved document no more, whatever it read";

  // Two forms read at one revision: the first save stands, the second is refused.
  EXPECT_EQ(saveSeen(approved["revision"], ownerToken, 5)["code"], 0);
  EXPECT_EQ(saveSeen(approved["revision"], ownerToken, 6)["message"], "单据状态已变更，请刷新");
  EXPECT_EQ(get(id)["orders_total_money"], 10500);
  EXPECT_EQ(saveSeen(get(id)["revision"], ownerToken, 6)["code"], 0);
  EXPECT_EQ(get(id)["orders_total_money"], 11500);
}

// Each kind paid in full, then undone as far as its states allow and edited down after every
// step: a step after the stock one (a sale's delivery, a purchase's payment) steps back alone and
// keeps the stock, a paid refund is not undone, and nothing leaves a document settled above its
// amount.
TEST_F(DocumentsTest, UndosAndEditsNeverLeaveADocumentSettledAboveItsAmount) {
  const std::pair<const char*, std::vector<int>> paths[] = {{"sales/orders", {2, 1}},
                                                            {"sales/refund", {3}},
                                                            {"purchase/orders", {3, 2, 1}},
                                                            {"purchase/refund", {3}}};
  for (const auto& [folder, expected] : paths) {
    SCOPED_TRACE(folder);
    auto id = stocked(folder, water, "矿泉水", 10);
    settleInFull(folder, id);
    std::vector<int> states;
    for (int step = 0; step < 5; ++step) {
      auto doc = ok(std::string(folder) + "/getOrders", {{"ordersId", id}});
      int state = doc["state"];
      states.push_back(state);
      EXPECT_EQ(doc["orders_total_money"], 1000);
      EXPECT_EQ(doc["onsettle_money"], 1000);
      auto lower =
          plain({{water, "瓶", 5, 100}}, doc.contains("store_id") ? "store_id" : "supplier_id");
      auto edit = call(std::string(folder) + "/saveOrders",
                       {{"ordersId", id}, {"data", lower}, {"revision", doc["revision"]}});
      EXPECT_EQ(edit["message"], state == 1 ? "单据已有关联的出入库、结算或发货单据，请先撤销"
                                            : "当前单据状态不允许编辑");
      auto stockBefore = inStock(water);
      auto undo = call(std::string(folder) + "/cancelOrders", {{"ordersId", id}});
      if (undo["code"] != 0) {
        EXPECT_EQ(undo["message"], "当前单据状态不允许该操作");
        break;
      }
      if (state >= 3) {
        EXPECT_EQ(inStock(water), stockBefore) << "stepping back keeps the stock";
      }
    }
    EXPECT_EQ(states, expected);
  }
}

// Undoing a stock-in takes the goods out again: with 禁止负库存商品出库 on it is refused as a
// stock-out would be, and changes nothing; a paid purchase first steps back keeping its stock.
TEST_F(DocumentsTest, AnUndoThatTakesGoodsOutObeysTheNegativeStockSetting) {
  const std::tuple<const char*, const char*, bool> cases[] = {{"purchase/orders", "果汁", false},
                                                              {"purchase/orders", "牛奶", true},
                                                              {"sales/refund", "茶", false}};
  for (const auto& [folder, name, paid] : cases) {
    SCOPED_TRACE(std::string(folder) + " " + name);
    ok("system/setting/saveSettingData",
       {{"name", "stock"}, {"data", {{"disableZeroStockOut", false}}}});
    auto goodsId = goods(*f.db.acquire(), name, {{"瓶", 1000}});
    auto in = stocked(folder, goodsId, name, 10);
    if (paid) settleInFull(folder, in);
    stocked("sales/orders", goodsId, name, 8);
    ok("system/setting/saveSettingData",
       {{"name", "stock"}, {"data", {{"disableZeroStockOut", true}}}});
    auto undo = [&] { return call(std::string(folder) + "/cancelOrders", {{"ordersId", in}}); };
    if (paid) {
      EXPECT_EQ(undo()["data"]["state"], 2) << "stepping back keeps the stock";
    }
    EXPECT_EQ(undo()["message"], std::string("「") + name + "」库存不足");
    EXPECT_EQ(inStock(goodsId), 2000);
    EXPECT_EQ(ok(std::string(folder) + "/getOrders", {{"ordersId", in}})["state"], 2);
  }
}

// Undoing a sale's stock-out brings the goods back in: the rights that took them out do not undo
// it, the stock-in right does.
TEST_F(DocumentsTest, UndoingAStockOutTakesTheStockInRight) {
  std::string outToken, inToken;
  {
    auto conn = f.db.acquire();
    auto member = [&](const char* name, std::vector<std::string> codes) {
      auto uid = accounts::createUser(*conn, {name, "", "", name}, f.clock.now);
      codes.insert(codes.end(), {"sales-orders-cancel", "query-orders-all", "all-wh"});
      company::addMember(*conn, {shop, uid, name, "", {}, codes}, f.clock.now);
      return f.services.sessions.issue(*conn, uid).token;
    };
    outToken = member("Stocker", {"sales-orders-outstock", "stock-out"});
    inToken = member("Receiver", {"stock-into"});
  }
  auto sale = save(order());
  // Each step answers the state the document landed in, which the page shows at once.
  EXPECT_EQ(ok("sales/orders/approvedOrders", {{"ordersId", sale}})["state"], 1);
  auto warehouse =
      f.db.acquire()
          ->queryOne("SELECT _id FROM warehouse WHERE company_id = ? AND is_default = 1", {shop})
          ->text("_id");
  auto out = ok("sales/orders/applyStockOrders", {{"ordersId", sale}, {"warehouseId", warehouse}},
                outToken);
  EXPECT_EQ(out["state"], 2);
  EXPECT_EQ(get(sale)["stock_orders_ids"], json::array({out["stockOrdersId"]}));
  EXPECT_EQ(call("sales/orders/cancelOrders", {{"ordersId", sale}}, outToken)["code"], 403);
  EXPECT_EQ(get(sale)["state"], 2);
  EXPECT_EQ(ok("sales/orders/cancelOrders", {{"ordersId", sale}}, inToken)["state"], 1);
  EXPECT_EQ(get(sale)["state"], 1);
}

// A refund made from a sale takes back no more of a line than the sale sold, whatever the unit,
// counting every live refund of it, and each of its lines names the line it takes back; the sale
// lists its refunds and keeps its stock-out meanwhile.
TEST_F(DocumentsTest, RefundsFromASaleTakeBackNoMoreThanItSold) {
  auto sale = save(order());
  ok("sales/orders/approvedOrders", {{"ordersId", sale}});
  auto lines = get(sale)["orders_goods"];
  auto neighbour = [&] {
    auto conn = f.db.acquire();
    return party(*conn, "store", "KH000002", "隔壁");
  }();
  auto colaLine = lines[0]["line_id"].get<std::string>();
  auto refund = [&](const std::string& unit, double cnt, const std::string& lineId,
                    const std::string& party, const std::string& remark = "") {
    return saveRefund(refundOf(sale, cola, "可乐", unit, cnt, lineId, party), remark);
  };
  EXPECT_EQ(refund("箱", 1, colaLine, store)["message"], "销售单尚未出库，不能退货");
  ok("sales/orders/applyStockOrders", {{"ordersId", sale}, {"warehouseId", defaultWarehouse()}});

  auto first = refund("箱", 1, colaLine, store);
  ASSERT_EQ(first["code"], 0) << first.dump();
  // Goods the sale never sold, the sold goods without naming their line, a line of no goods (its
  // money would still be paid back), or any of them beside a line that is the sale's.
  auto beside = refundOf(sale, cola, "可乐", "瓶", 1, colaLine);
  beside["orders_goods"].push_back(refundOf(sale, water, "矿泉水", "瓶", 1, "")["orders_goods"][0]);
  const std::pair<json, const char*> refused[] = {
      {refund("箱", 2, colaLine, store), "「可乐」的退货数量超过销售数量"},
      {refund("瓶", 13, colaLine, store), "「可乐」的退货数量超过销售数量"},
      {refund("箱", 1, lines[1]["line_id"], store), "「可乐」与销售单的商品不符"},
      {refund("箱", 1, "nosuchline", store), "「可乐」与销售单的商品不符"},
      {refund("箱", 1, colaLine, neighbour), "退货客户与销售单的客户不一致"},
      {saveRefund(refundOf(sale, water, "矿泉水", "瓶", 1, "")),
       "「矿泉水」未对应源销售单的商品行，不能退货"},
      {refund("瓶", 1, "", store), "「可乐」未对应源销售单的商品行，不能退货"},
      {saveRefund(refundOf(sale, "", "运费", "次", 1, "")),
       "「运费」未对应源销售单的商品行，不能退货"},
      {saveRefund(beside), "「矿泉水」未对应源销售单的商品行，不能退货"},
  };
  for (const auto& [answer, message] : refused) EXPECT_EQ(answer["message"], message);
  // A return line (the only kind with a negative quantity) gives nothing back to the sale.
  auto giveBack = refundOf(sale, cola, "可乐", "箱", -1, colaLine);
  giveBack["orders_goods"][0].update({{"biz_type", "return"}, {"reverse", true}});
  EXPECT_EQ(saveRefund(giveBack)["message"], "「可乐」的退货数量必须大于0");
  auto second = refund("瓶", 12, colaLine, store);
  ASSERT_EQ(second["code"], 0) << "12 bottles are the other box";

  auto doc = get(sale);
  // Made within one millisecond of the test clock: their order is the ids'.
  auto refunds = doc["refund_orders_ids"].get<std::set<std::string>>();
  EXPECT_EQ(refunds, (std::set<std::string>{first["data"], second["data"]}));
  EXPECT_EQ(doc["orders_goods"][0]["refund_goods_cnt"], 2);
  EXPECT_FALSE(doc["orders_goods"][1].contains("refund_goods_cnt"));
  auto back = ok("sales/refund/getOrders", {{"ordersId", first["data"]}});
  EXPECT_EQ(back["src_orders_id"], sale);
  EXPECT_EQ(back["orders_goods"][0]["src_line_id"], colaLine);
  // An edit counts the refund once; voiding one frees its quantity.
  auto data = ok("sales/refund/getOrders", {{"ordersId", second["data"]}});
  EXPECT_EQ(call("sales/refund/saveOrders", {{"ordersId", second["data"]}, {"data", data}})["code"],
            0);
  ok("sales/refund/deleteOrders", {{"ordersId", first["data"]}});
  auto third = refund("箱", 1, colaLine, store, "再退一箱");
  ASSERT_EQ(third["code"], 0);
  EXPECT_EQ(call("sales/orders/cancelOrders", {{"ordersId", sale}})["message"],
            "销售单已有退货单，请先作废退货单");
  for (const auto& id : {second["data"], third["data"]})
    ok("sales/refund/deleteOrders", {{"ordersId", id}});
  EXPECT_EQ(get(sale)["refund_orders_ids"], json::array());
  EXPECT_EQ(call("sales/orders/cancelOrders", {{"ordersId", sale}})["code"], 0);
}

// Approval checks a refund against its sale again, counting the refunds approved before it: a
// refund stored before its lines had to name the sale's, or one of two that together take back
// more than was sold, is refused there, and the line's quantity comes free when one is voided.
TEST_F(DocumentsTest, ARefundIsCheckedAgainstItsSaleAgainAtApproval) {
  auto [sale, colaLine] = stockedOutSale();
  auto sql = [&](const std::string& statement, const std::string& id) {
    f.db.acquire()->execute(statement + " WHERE company_id = ? AND _id = ?", {shop, id});
  };
  auto approve = [&](const json& id) {
    return call("sales/refund/approvedOrders", {{"ordersId", id}})["message"];
  };
  std::string unlinked = saveRefund(refundOf(sale, cola, "可乐", "箱", 1, colaLine))["data"];
  f.db.acquire()->execute("UPDATE orders_goods SET src_line_id = '' WHERE orders_id = ?",
                          {unlinked});
  EXPECT_EQ(approve(unlinked), "「可乐」未对应源销售单的商品行，不能退货");
  ok("sales/refund/deleteOrders", {{"ordersId", unlinked}});

  // Two refunds of the whole line, as stored before the save checked them.
  std::string a = saveRefund(refundOf(sale, cola, "可乐", "箱", 2, colaLine), "a")["data"];
  ok("sales/refund/deleteOrders", {{"ordersId", a}});
  std::string b = saveRefund(refundOf(sale, cola, "可乐", "瓶", 24, colaLine), "b")["data"];
  sql("UPDATE orders SET void = 0", a);
  EXPECT_EQ(approve(b), "") << "the other is only a draft";
  EXPECT_EQ(approve(a), "「可乐」的退货数量超过销售数量");
  ok("sales/refund/deleteOrders", {{"ordersId", b}});
  EXPECT_EQ(approve(a), "");
}

// Two refunds of one line saved, or approved, at the same moment: one of them takes the line
// back, the other is refused, and no more comes back than was sold.
TEST_F(DocumentsTest, TwoRefundsOfOneLineAtOnceTakeBackNoMoreThanItSold) {
  auto race = [](const std::function<json()>& one, const std::function<json()>& other) {
    json answers[2];
    std::thread first([&] { answers[0] = one(); });
    std::thread second([&] { answers[1] = other(); });
    first.join();
    second.join();
    return std::vector<json>{answers[0], answers[1]};
  };
  auto oneWins = [](const std::vector<json>& answers) {
    auto won =
        std::count_if(answers.begin(), answers.end(), [](auto& a) { return a["code"] == 0; });
    EXPECT_EQ(won, 1) << answers[0].dump() << answers[1].dump();
    for (const auto& a : answers)
      EXPECT_TRUE(a["code"] == 0 || a["message"] == "「可乐」的退货数量超过销售数量") << a.dump();
  };
  for (int round = 0; round < 3; ++round) {
    auto made = stockedOutSale("round " + std::to_string(round));
    const auto& [sale, colaLine] = made;
    auto whole = [&](const std::string& remark) {
      return [this, &made, remark] {
        return saveRefund(refundOf(made.first, cola, "可乐", "箱", 2, made.second), remark);
      };
    };
    oneWins(race(whole("a"), whole("b")));
    EXPECT_EQ(get(sale)["orders_goods"][0]["refund_goods_cnt"], 2);

    // Two drafts of the whole line stored as before the save checked them, approved at once.
    auto refunds = ok("sales/orders/getOrders", {{"ordersId", sale}})["refund_orders_ids"];
    std::string kept = refunds[0];
    ok("sales/refund/deleteOrders", {{"ordersId", kept}});
    std::string other = saveRefund(refundOf(sale, cola, "可乐", "箱", 2, colaLine), "c")["data"];
    f.db.acquire()->execute("UPDATE orders SET void = 0 WHERE _id = ?", {kept});
    auto approve = [&](const std::string& id) {
      return [this, id] { return call("sales/refund/approvedOrders", {{"ordersId", id}}); };
    };
    oneWins(race(approve(kept), approve(other)));
    auto approved = f.db.acquire()->queryOne(
        "SELECT COALESCE(SUM(g.base_cnt), 0) AS n FROM orders_goods g JOIN orders o ON o._id = "
        "g.orders_id WHERE o.src_orders_id = ? AND o.state >= 1 AND o.void = 0",
        {sale});
    EXPECT_EQ(approved->integer("n"), 24000) << "two cases of 12 bottles";
  }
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
  // The list page sends the picked range in ms, both ends inclusive.
  EXPECT_EQ(list({{"startDay", f.clock.now + day},
                  {"endDay", f.clock.now + 3 * day},
                  {"storeId", store}})["total"],
            3);
  EXPECT_EQ(
      list({{"startDay", f.clock.now + day + 1}, {"endDay", f.clock.now + 3 * day - 1}})["total"],
      1);
  EXPECT_FALSE(range["data"][0].contains("orders_goods"));
  EXPECT_EQ(list({{"storeId", other}})["total"], 1);
  EXPECT_EQ(list({}, clerkToken)["total"], 2) << "the clerk sees their own";
  EXPECT_EQ(list({{"keyword", "隔壁"}, {"keytype", "store"}})["total"], 1);
  EXPECT_EQ(list({{"goodsId", cola}})["total"], 5);
  EXPECT_EQ(list({{"state", json::array({1, 9})}})["total"], 0);
  EXPECT_EQ(list({{"state", 0}})["total"], 5);
  auto past = list({{"pageNo", 9}, {"pageSize", 2}});
  EXPECT_EQ(past["total"], 5) << "a page past the last match still counts them";
  EXPECT_EQ(past["data"], json::array());
  EXPECT_EQ(call("sales/orders/listOrders", {{"startDay", "15/01/2027"}})["code"], "invalid-param");
}

// The list writes each header as text: it must read as the document's own header (what a read
// of the document answers, less its lines and linked documents), in key order, whatever the
// saved doc holds.
TEST_F(DocumentsTest, AListedHeaderIsTheDocumentsHeaderWhateverItsDocHolds) {
  auto sale = save(order());
  ok("sales/orders/approvedOrders", {{"ordersId", sale}});
  auto purchase = ok("purchase/orders/saveOrders",
                     {{"ordersId", ""}, {"data", plain({{cola, "瓶", 3, 250}}, "supplier_id")}});
  const std::vector<std::string> docs = {
      // own columns saved in the doc, a party that is no object, keys around the own ones
      R"({"A":1,"_id":"fake","state":"x","store":5,"supplier":[],"orders_remark":"",)"
      R"("zz":{"k\"ey":[1.5,null,"\u0001"]}})",
      R"({"store":{"name":"留名","contact":"王"},"supplier":{"_id":"x"},"orders_remark":"自己的"})",
      "[1,2]",
      "not json",
  };
  auto listed = [&](const std::string& folder, const std::string& id) {
    actions::Envelope env;
    env.action = folder + "/listOrders";
    env.data = {{"ordersIds", {id}}};
    env.companyId = shop;
    env.token = ownerToken;
    return dispatcher.callFunction(table, env).dump();
  };
  for (const auto& [folder, id] :
       {std::pair<std::string, std::string>{"sales/orders", sale}, {"purchase/orders", purchase}})
    for (const auto& doc : docs) {
      f.db.acquire()->execute("UPDATE orders SET doc = ? WHERE _id = ?", {doc, id});
      auto text = listed(folder, id);
      EXPECT_EQ(json::parse(text).dump(), text) << folder << " " << doc;
      auto header = ok(folder + "/getOrders", {{"ordersId", id}});
      for (const char* full : {"orders_goods", "stock_orders_ids", "settle_orders_ids",
                               "deliver_orders_ids", "deliver_orders", "refund_orders_ids"})
        header.erase(full);
      EXPECT_EQ(json::parse(text)["data"]["data"], json::array({std::move(header)}))
          << folder << " " << doc;
    }
}

// The list keeps a filter's count while the documents stay as they were: each write below is
// made right after its filter was counted, and the next count must see it.
// A new document owes its total, and one that owes nothing is settled from the start, in its
// read and in the list's settled filter alike.
TEST_F(DocumentsTest, ANewDocumentIsSettledOnlyWhenItOwesNothing) {
  struct Case {
    const char* what;
    json data;
    int settleState;
    double unsettled;
  };
  const Case cases[] = {
      {"a priced order", order(), 0, 9500},
      {"an order of free goods", plain({{water, "瓶", 2, 0}}), 9, 0},
  };
  auto listed = [&](int state) {
    return ok("sales/orders/listOrders", {{"settleState", json::array({state})}})["total"];
  };
  for (const auto& c : cases) {
    auto before = listed(c.settleState);
    auto saved = get(save(c.data));
    EXPECT_EQ(saved["settle_state"], c.settleState) << c.what;
    EXPECT_EQ(saved["unsettle_money"], c.unsettled) << c.what;
    EXPECT_EQ(saved["settle_money"], 0) << c.what;
    EXPECT_EQ(listed(c.settleState), before.get<int>() + 1) << c.what;
  }
}

TEST_F(DocumentsTest, AListedCountFollowsEveryWriteToTheDocuments) {
  auto total = [&](const json& filter, const std::string& token = "") {
    return ok("sales/orders/listOrders", filter, token)["total"].get<int>();
  };
  const json drafts = {{"state", 0}}, approved = {{"state", json::array({1})}},
             renamed = {{"keyword", "改过"}, {"keytype", "remark"}},
             delivered = {{"keyword", "放门卫"}, {"keytype", "remark"}};
  std::string sale;
  struct Step {
    const char* write;
    json filter;
    std::function<void()> run;
    int before, after;
  };
  const std::vector<Step> steps = {
      {"a new document", drafts, [&] { sale = save(order()); }, 0, 1},
      {"an edit", renamed,
       [&] {
         auto data = order();
         data["remark"] = "改过";
         save(data, "", sale);
       },
       0, 1},
      {"an approval", approved,
       [&] {
         ok("sales/orders/approvedOrders", {{"ordersId", sale}});
       },
       0, 1},
      {"a delivery edit", delivered,
       [&] {
         ok("sales/orders/updateOrders",
            {{"ordersId", sale}, {"upDatas", {{{"type", "remark"}, {"remark", "放门卫"}}}}});
       },
       0, 1},
      {"a void", approved,
       [&] {
         ok("sales/orders/deleteOrders", {{"ordersId", sale}});
       },
       1, 0},
      {"a new document after the void", json::object(),
       [&] {
         auto data = order();
         data["remark"] = "另一单";  // not the first save's body, which is taken for a repeat
         save(data);
       },
       0, 1},
      {"a data reset", json::object(),
       [&] {
         ok("system/reset/clearData", {{"clears", {"sales"}}});
       },
       1, 0},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(total(step.filter), step.before) << step.write;
    step.run();
    EXPECT_EQ(total(step.filter), step.after) << step.write;
  }
  // A count is the viewer's own: the clerk's documents, not the whole company's.
  save(order(), clerkToken);
  save(order(), otherToken);
  EXPECT_EQ(total(json::object()), 2);
  EXPECT_EQ(total(json::object(), clerkToken), 1);
  EXPECT_EQ(total(json::object(), otherToken), 1);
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

// A document names its party as the party's record does, whatever name the caller sent with the
// party's id, in its read, its list and its print view; a document stored with the caller's name
// reads the same. The contact details are the document's own (a sale's delivery details).
TEST_F(DocumentsTest, ADocumentNamesItsPartyAsTheRecordDoes) {
  struct Case {
    std::string folder, partyKey, snapshot, name;
  } cases[] = {{"sales/orders", "store_id", "store", "好客超市"},
               {"sales/refund", "store_id", "store", "好客超市"},
               {"purchase/orders", "supplier_id", "supplier", "饮料厂"},
               {"purchase/refund", "supplier_id", "supplier", "饮料厂"}};
  for (const auto& c : cases) {
    auto data = plain({{water, "瓶", 1, 100}}, c.partyKey);
    data[c.snapshot] = {{"_id", "someone"}, {"name", "x"}, {"contact", "王"}};
    std::string id = ok(c.folder + "/saveOrders", {{"ordersId", ""}, {"data", data}});
    auto named = [&] {
      auto doc = ok(c.folder + "/getOrders", {{"ordersId", id}});
      EXPECT_EQ(doc[c.snapshot]["_id"], data[c.partyKey]) << c.folder;
      EXPECT_EQ(doc[c.snapshot]["contact"], "王") << c.folder;
      auto listed = ok(c.folder + "/listOrders", {{"ordersIds", {id}}})["data"][0];
      auto view = ok(c.folder + "/getOrdersView", {{"ordersId", id}});
      return std::vector<json>{doc[c.snapshot]["name"], listed[c.snapshot]["name"],
                               view["bizInfo"]["name"]};
    };
    EXPECT_EQ(named(), std::vector<json>(3, c.name)) << c.folder;
    f.db.acquire()->execute("UPDATE orders SET doc = REPLACE(doc, ?, 'x') WHERE _id = ?",
                            {c.name, id});
    EXPECT_EQ(named(), std::vector<json>(3, c.name)) << c.folder << " stored with the sent name";
  }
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
  ok("system/setting/saveSettingData",
     {{"name", "sales"}, {"data", {{"enableGiftZeroCost", true}}}});
  EXPECT_EQ(call("system/setting/saveSettingData", {{"name", "sales"}, {"data", json::object()}},
                 clerkToken)["code"],
            403);
  auto all = ok("system/setting/getSettings", {{"names", {"sales", "stock"}}});
  EXPECT_EQ(all[0]["data"]["enableGiftZeroCost"], true);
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

namespace {

TEST_F(DocumentsTest, ApprovalLeavesTheLastPricesThePickersOffer) {
  auto priced = [&](const std::string& storeId) {
    std::map<std::string, std::pair<json, json>> out;  // goods → {last_price, last_bid_price}
    auto listed = ok("goods/index/listGoods", {{"storeId", storeId}});
    for (const auto& g : listed["data"])
      out[g["_id"]] = {g.value("last_price", json()), g["last_bid_price"]};
    return out;
  };
  auto sale = save(order());
  EXPECT_EQ(priced(store)[cola].first, 0) << "nothing before approval";
  ok("sales/orders/approvedOrders", {{"ordersId", sale}});
  auto refund =
      ok("sales/refund/saveOrders", {{"ordersId", ""}, {"data", plain({{water, "瓶", 1, 1500}})}});
  ok("sales/refund/approvedOrders", {{"ordersId", refund}});
  auto bought = ok("purchase/orders/saveOrders",
                   {{"ordersId", ""}, {"data", plain({{cola, "箱", 1, 2400}}, "supplier_id")}});
  ok("purchase/orders/approvedOrders", {{"ordersId", bought}});
  auto other = [&] {
    auto conn = f.db.acquire();
    return party(*conn, "store", "KH000002", "隔壁");
  }();
  // Per base unit: a case of 12 at 30 yuan is 2.50 a bottle; the gift's 0 and the refund's
  // price leave the water at 10 yuan; a purchase sets the bid price for every customer.
  struct Case {
    std::string customer, goods;
    json last, bid;
  } cases[] = {{store, cola, 250, 200}, {store, water, 1000, 0}, {other, cola, 0, 200}};
  for (const auto& c : cases) {
    auto got = priced(c.customer)[c.goods];
    EXPECT_EQ(got.first, c.last) << c.customer << " " << c.goods;
    EXPECT_EQ(got.second, c.bid) << c.customer << " " << c.goods;
  }
}

TEST_F(DocumentsTest, AnAdvanceOrderCountsWhatTheSalesMadeFromItHold) {
  auto advance = save(plain({{cola, "箱", 10, 3000}, {water, "瓶", 4, 1000}, {cola, "箱", 2, 0}}));
  auto sold = [&] {
    std::vector<json> out;
    auto doc = get(advance);
    for (const auto& l : doc["orders_goods"]) out.push_back(l["sales_goods_cnt"]);
    return out;
  };
  auto from = [&](json data, const std::string& id = "") {
    data["prepare_id"] = advance;
    return save(data, "", id);
  };
  auto first = from(plain({{cola, "箱", 7, 3000}}));
  EXPECT_EQ(sold(), (std::vector<json>{7, 0, 0}));
  auto second = from(plain({{cola, "箱", 4, 3000}, {water, "瓶", 1, 1000}}));
  EXPECT_EQ(sold(), (std::vector<json>{10, 1, 1}))
      << "the first line fills, the last takes the rest";
  from(plain({{cola, "箱", 5, 3000}}), first);
  EXPECT_EQ(sold(), (std::vector<json>{9, 1, 0})) << "an edit recounts";
  ok("sales/orders/deleteOrders", {{"ordersId", second}});
  EXPECT_EQ(sold(), (std::vector<json>{5, 0, 0})) << "a void gives back";
  EXPECT_EQ(get(first)["prepare_id"], advance);

  auto before = count("orders");
  auto bad = plain({{cola, "箱", 1, 3000}});
  for (const auto& id : {std::string("nope"), second}) {
    bad["prepare_id"] = id;
    EXPECT_EQ(call("sales/orders/saveOrders", {{"ordersId", ""}, {"data", bad}})["message"],
              "预订单不存在");
  }
  EXPECT_EQ(count("orders"), before);
}

TEST_F(DocumentsTest, ListFindsTheSalesOfCustomersInAnArea) {
  auto south = [&] {
    auto conn = f.db.acquire();
    auto id = party(*conn, "store", "KH000002", "南店");
    conn->execute("UPDATE store SET doc = ? WHERE _id = ?",
                  {json{{"area_ids", json::array({"a-south"})}}.dump(), id});
    // The other's area in a remark is only a remark.
    conn->execute(
        "UPDATE store SET doc = ? WHERE _id = ?",
        {json{{"area_ids", json::array({"a-north", "a-north-east"})}, {"remark", "a-south"}}.dump(),
         store});
    return id;
  }();
  save(order());
  auto data = order();
  data["store_id"] = south;
  save(data);
  struct Case {
    json areaIds;
    int total;
  } cases[] = {{json::array(), 2},
               {json::array({"a-north"}), 1},
               {json::array({json::array({"a-north", "a-north-east"})}), 1},
               {json::array({"a-south"}), 1},
               {json::array({"a-north", "a-south"}), 2},
               {json::array({"a-north-"}), 0},
               {json::array({"%"}), 0},
               {json::array({""}), 2}};
  for (const auto& c : cases)
    EXPECT_EQ(ok("sales/orders/listOrders", {{"areaIds", c.areaIds}})["total"], c.total)
        << c.areaIds.dump();
  EXPECT_EQ(call("sales/orders/listOrders", {{"areaIds", json::array({5})}})["code"],
            "invalid-param");
}

TEST_F(DocumentsTest, ThePrintViewShowsWhatThePartyOwedBeforeAndWithTheDocument) {
  auto approved = [&](const std::string& folder, const json& data) {
    auto id = ok(folder + "/saveOrders", {{"ordersId", ""}, {"data", data}});
    f.clock.now += 1000;
    ok(folder + "/approvedOrders", {{"ordersId", id}});
    return id;
  };
  auto first = approved("sales/orders", order());
  auto second = approved("sales/orders", order());
  auto refund = approved("sales/refund", plain({{water, "瓶", 1, 1000.5}}));
  auto draft = save(order());
  struct Case {
    std::string folder, id;
    json prev, total;
    int open;
  } cases[] = {{"sales/orders", first, 0, 9500, 1},
               {"sales/orders", second, 9500, 19000, 2},
               {"sales/refund", refund, 19000, 17999.5, 3},
               {"sales/orders", draft, 17999.5, 27499.5, 4}};
  for (const auto& c : cases) {
    auto view = ok(c.folder + "/getOrdersView", {{"ordersId", c.id}, {"vtype", "print"}});
    EXPECT_EQ(view["orders"]["prev_unsettle_money"], c.prev) << c.id;
    EXPECT_EQ(view["orders"]["total_unsettle_money"], c.total) << c.id;
    EXPECT_EQ(view["orders"]["total_unsettle_count"], c.open) << c.id;
  }
  auto view = ok("sales/orders/getOrdersView", {{"ordersId", second}});
  EXPECT_EQ(view["company"]["name"], "Shop");
  EXPECT_EQ(view["bizInfo"]["name"], "好客超市");
  EXPECT_EQ(view["orders"]["approved_uname"], "Owner");
  EXPECT_EQ(view["orders"]["orders_goods"].size(), 3u);
  EXPECT_EQ(view["themeSet"], json::object());
  EXPECT_EQ(call("sales/orders/getOrdersView", {{"ordersId", second}}, clerkToken)["code"], 403)
      << "printing needs its own right";
  EXPECT_EQ(call("purchase/orders/getOrdersView", {{"ordersId", second}})["message"], "单据不存在");
}

TEST_F(DocumentsTest, ExportWritesTheQueriedDocumentsWithLinesAndCosts) {
  f.db.acquire()->execute("UPDATE goods SET cost_price = 800 WHERE company_id = ?", {shop});
  auto a = save(order());
  ok("sales/orders/approvedOrders", {{"ordersId", a}});
  auto data = order();
  data["remark"] = "第二单";
  auto draft = save(data);
  auto exported = [&](json query, const std::string& token = "") {
    query["origin"] = "pc";
    query["version"] = "v2";
    auto answer = ok("sales/orders/exportOrders", query, token);
    EXPECT_EQ(answer["fileName"], "销售单.xlsx");
    auto url = answer["fileUrl"].get<std::string>();
    auto path = f.services.files.locate(url.substr(url.find("/file/") + 6));
    return path ? fixture::xlsxText(path->string()) : "";
  };
  auto all = exported({{"ordersIds", json::array()}});
  EXPECT_NE(all.find(get(a)["orders_no"].get<std::string>()), std::string::npos);
  EXPECT_NE(all.find("第二单"), std::string::npos);
  EXPECT_EQ(all.find("商品明细"), std::string::npos) << "lines only when asked";
  // Costs at the approval snapshot: 2 cases of 12 and 5 bottles at 0.80 yuan = 23.20 yuan.
  auto ticked =
      exported({{"ordersIds", json::array({a})}, {"hasDetail", true}, {"hasCostProfit", true}});
  for (const char* expected : {"商品明细", "矿泉水", "成本金额", "<v>23.2</v>", "<v>71.8</v>"})
    EXPECT_NE(ticked.find(expected), std::string::npos) << expected;
  EXPECT_EQ(ticked.find("第二单"), std::string::npos);
  // A draft has no cost yet: its cost and profit cells stay empty on both sheets (they held 0.00
  // and its whole amount), below the titles.
  auto drafted =
      exported({{"ordersIds", json::array({draft})}, {"hasDetail", true}, {"hasCostProfit", true}});
  for (const char* expected : {"<v>95</v>", "商品明细", "矿泉水"})
    EXPECT_NE(drafted.find(expected), std::string::npos) << expected;
  auto cells = [&](const std::string& column) {
    std::size_t n = 0;
    for (auto at = drafted.find("<c r=\"" + column); at != std::string::npos;
         at = drafted.find("<c r=\"" + column, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(cells("L"), 2u) << "成本金额 titles only";
  EXPECT_EQ(cells("M"), 2u) << "利润金额 titles only";
  EXPECT_EQ(call("sales/orders/exportOrders", json::object(), clerkToken)["code"], 403);
  EXPECT_EQ(call("sales/orders/exportOrders", {{"hasCostProfit", true}}, approverToken)["code"],
            403)
      << "costs are for administrators";
  exported(json::object(), approverToken);
}

// The lines are read before the save takes the write lock; goods changed or deleted meanwhile
// are read again under it, so the stored lines follow the goods as they are when written.
TEST_F(DocumentsTest, GoodsChangedBeforeTheWriteLockAreReadAgainUnderIt) {
  const auto& saveOrders = *table.find("sales/orders/saveOrders");
  struct Case {
    const char* change;  // run on another connection while the save prepares; changes stay
    json code;
    int64_t colaBaseCnt;  // 2 箱
    int64_t colaTrace = 0;
  } cases[] = {
      {"", 0, 24000},
      {R"(UPDATE goods SET doc = REPLACE(doc, '"scale":12', '"scale":24'))", 0, 48000},
      {"UPDATE goods SET trace_type = 1", 0, 48000, 1},
      {"UPDATE goods SET cost_price = 999", 0, 48000, 1},
      {"UPDATE goods SET deleted = 1", "biz-refused", 0},
  };
  for (const auto& c : cases) {
    actions::ActionTable table;
    table.add("sales/orders/saveOrders", saveOrders.rule, saveOrders.tx, saveOrders.handler,
              saveOrders.counters, [&](actions::Call& call) {
                auto draft = saveOrders.prepare(call);
                if (*c.change)
                  f.db.acquire()->execute(
                      std::string(c.change) + " WHERE company_id = ? AND _id = ?", {shop, cola});
                return draft;
              });
    fixture::AreaCalls calls{dispatcher, table, shop, ownerToken};
    auto data = order();
    data["remark"] = c.change;  // not a repeat of the case before
    auto answer = calls.call("sales/orders/saveOrders", {{"ordersId", ""}, {"data", data}});
    EXPECT_EQ(answer["code"], c.code) << c.change << answer.dump();
    if (c.code == 0) {
      auto line = f.db.acquire()->queryOne(
          "SELECT base_cnt, trace_type FROM orders_goods WHERE company_id = ? AND orders_id = ? "
          "AND seq = 0",
          {shop, answer["data"].get<std::string>()});
      EXPECT_EQ(line->integer("base_cnt"), c.colaBaseCnt) << c.change;
      EXPECT_EQ(line->integer("trace_type"), c.colaTrace) << c.change;
    } else {
      EXPECT_EQ(answer["message"], "第1行商品不存在");
    }
  }
}

}  // namespace
