// The stock engine through the actions the pages call, over one fixture: two warehouses, a goods
// counted in 瓶 and 箱 (= 12 瓶), a batch-traced goods and a serial-traced goods. Every scenario
// ends with the ledger invariants checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "actions/idempotency.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "settings/numbering.h"
#include "stock/stock_engine.h"
#include "stock/warehouses.h"
#include "store/table_statistics.h"

using namespace pelor;
using nlohmann::json;

namespace {

class StockTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables = buildTables();
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, ownerToken, clerkToken, ownerUid;
  std::string whA, whB, store, supplier, cola, milk, phone;
  fixture::AreaCalls area{dispatcher, tables.functions["pelor-app"], shop, ownerToken};

  void SetUp() override {
    auto conn = f.db.acquire();
    ownerUid = accounts::createUser(*conn, {"owner", "", "", "owner"}, f.clock.now);
    auto clerk = accounts::createUser(*conn, {"clerk", "", "", "clerk"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", ownerUid, f.clock.now);
    company::addMember(*conn, {shop, ownerUid, "Owner", "", {}, {}}, f.clock.now);
    seedNewCompany(*conn, shop, f.clock.now);
    whA = stock::seedDefaultWarehouse(*conn, shop, f.clock.now);
    whB = "b00000000000000000000000";
    conn->execute(
        "INSERT INTO warehouse (_id, company_id, code, name, state, create_time, update_time) "
        "VALUES (?, ?, 'CK9', '二号仓库', 1, ?, ?)",
        {whB, shop, f.clock.now, f.clock.now});
    // The clerk may move stock out, only in warehouse B, and apply sales.
    company::addMember(*conn,
                       {shop, clerk, "Clerk", "", {}, {"stock-out", "stock-query", "wh-" + whB}},
                       f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, ownerUid).token;
    clerkToken = f.services.sessions.issue(*conn, clerk).token;
    store = "pKH000001";
    conn->execute(
        "INSERT INTO store (_id, company_id, code, name, create_time, update_time) VALUES (?, ?, "
        "'KH000001', '好客超市', ?, ?)",
        {store, shop, f.clock.now, f.clock.now});
    supplier = "pGY000001";
    conn->execute(
        "INSERT INTO supplier (_id, company_id, code, name, create_time, update_time) VALUES (?, "
        "?, 'GY000001', '源头厂', ?, ?)",
        {supplier, shop, f.clock.now, f.clock.now});
    cola = goods(*conn, "可乐", 0, {{"瓶", 1000}, {"箱", 12000}});
    milk = goods(*conn, "鲜奶", 2, {{"盒", 1000}});
    phone = goods(*conn, "手机", 1, {{"台", 1000}});
  }

  void TearDown() override {
    auto conn = f.db.acquire();
    EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
  }

  std::string goods(store::Connection& conn, const std::string& name, int trace,
                    std::vector<goods::UnitEntry> units) {
    goods::GoodsInput in;
    in.name = name;
    in.unit = units.front().name;
    in.units = units;
    in.traceType = trace;
    for (const auto& u : units) in.skus.push_back({"", {}, u.name, u.scale, {}, "", "", 0});
    return goods::writeGoods(conn, shop, "", in, f.clock.now).id;
  }

  static json line(const std::string& goodsId, const std::string& unit, double cnt,
                   double price = 0) {
    return {{"goods_id", goodsId},
            {"goods_name", goodsId},
            {"goods_unit", unit},
            {"goods_cnt", cnt},
            {"goods_price", price}};
  }
  json doc(int type, const std::string& wh, json lines) const {
    return {{"data",
             {{"stk_type", type},
              {"warehouse_id", wh},
              {"orders_date", f.clock.now},
              {"orders_goods", std::move(lines)}}}};
  }
  // Posts a stock-in (type ≥ 0) or stock-out; answers the whole {code, message, data}.
  json post(int type, const std::string& wh, json lines, const std::string& token = "") {
    return area.call(type >= 0 ? "stock/orders/intoOrders" : "stock/orders/outOrders",
                     doc(type, wh, std::move(lines)), token);
  }
  std::string booked(int type, const std::string& wh, json lines) {
    auto answer = post(type, wh, std::move(lines));
    EXPECT_EQ(answer["code"], 0) << answer.dump();
    return answer.value("data", "");
  }
  stock::Balance balance(const std::string& goodsId, const std::string& wh) {
    auto conn = f.db.acquire();
    return stock::balanceOf(*conn, shop, goodsId, "", wh);
  }
  int64_t count(const std::string& sql) {
    auto conn = f.db.acquire();
    return conn->queryOne("SELECT COUNT(*) AS n FROM " + sql)->integer("n");
  }
  void setting(const std::string& name, const json& data) {
    area.ok("system/setting/saveSettingData", {{"name", name}, {"data", data}});
  }
  // An approved trade document of `folder` ("sales/orders", "purchase/orders", ...) with these
  // lines; answers its id.
  std::string approvedOrder(const std::string& folder, const json& lines) {
    auto party = folder.starts_with("purchase") ? json{{"supplier_id", supplier}}
                                                : json{{"store_id", store}};
    party["orders_date"] = f.clock.now;
    party["orders_goods"] = lines;
    auto id = area.ok(folder + "/saveOrders", {{"ordersId", ""}, {"data", party}});
    area.ok(folder + "/approvedOrders", {{"ordersId", id}});
    return id;
  }
  // A second company of the owner's, with its default warehouse and a goods counted in 瓶.
  struct Branch {
    std::string id, warehouse, goodsId;
  };
  Branch branch() {
    auto conn = f.db.acquire();
    Branch b;
    b.id = company::createCompany(*conn, "Branch", ownerUid, f.clock.now);
    company::addMember(*conn, {b.id, ownerUid, "Owner", "", {}, {}}, f.clock.now);
    seedNewCompany(*conn, b.id, f.clock.now);
    b.warehouse = stock::seedDefaultWarehouse(*conn, b.id, f.clock.now);
    goods::GoodsInput in;
    in.name = "可乐";
    in.unit = "瓶";
    in.units = {{"瓶", 1000}};
    in.skus.push_back({"", {}, "瓶", 1000, {}, "", "", 0});
    b.goodsId = goods::writeGoods(*conn, b.id, "", in, f.clock.now).id;
    return b;
  }
  // A stock-in of one 瓶, booked by the engine in a transaction left open in the company's
  // turn, as a posting is while it runs.
  store::Lease postingInFlight(const std::string& company, const std::string& wh,
                               const std::string& goodsId) {
    auto conn = f.db.acquire();
    conn->lockKeys({store::lockKey(company + '\n' + stock::postingTurn())});
    conn->begin(store::Connection::TxMode::Turn);
    stock::Document doc;
    doc.companyId = company;
    doc.stkType = 9;
    doc.warehouseId = wh;
    doc.lines.push_back(
        {.goodsId = goodsId, .goodsName = "可乐", .unit = "瓶", .qty = 1000, .price = 100});
    stock::post(*conn, doc, f.clock.now);
    return conn;
  }
  std::vector<std::string> lineIds(const std::string& folder, const std::string& id) {
    std::vector<std::string> ids;
    auto order = area.ok(folder + "/getOrders", {{"ordersId", id}});
    for (const auto& l : order["orders_goods"]) ids.push_back(l["line_id"]);
    return ids;
  }
  // A stock document applying lines of an order of `kind`, as the stock form sends it.
  json fromOrder(int type, const std::string& kind, const std::string& orderId, json lines) {
    auto d = doc(type, whA, std::move(lines));
    d["data"]["rel_orders_id"] = orderId;
    d["data"]["rel_orders_type"] = kind;
    return area.call(type >= 0 ? "stock/orders/intoOrders" : "stock/orders/outOrders", d);
  }
  // The lines of a stock document as read: (goods_price, total_money) in fen.
  std::vector<std::pair<double, double>> valued(const std::string& id) {
    std::vector<std::pair<double, double>> out;
    auto document = area.ok("stock/orders/getOrders", {{"ordersId", id}});
    for (const auto& l : document["orders_goods"])
      out.emplace_back(l["goods_price"], l["total_money"]);
    return out;
  }
  static json batches(std::vector<std::pair<std::string, int>> list) {
    json out = json::array();
    for (const auto& [bn, q] : list) out.push_back({{"bn", bn}, {"quantity", q}});
    return out;
  }
  static json serials(std::vector<std::string> list) {
    json out = json::array();
    for (const auto& sn : list) out.push_back({{"sn", sn}});
    return out;
  }
};

// One goods through a table of movements: balance, cost and the ledger's balance after each,
// then the negative rule switched on.
TEST_F(StockTest, MovementsBookBalanceCostAndTheBalanceAfterEach) {
  struct Step {
    const char* what;
    int type;
    std::string wh;
    const char* unit;
    double cnt, price;  // line unit, fen per line unit
    int64_t remain, cost;
    const char* error = nullptr;
  };
  const std::vector<Step> steps = {
      {"in 10 at 2.00", 9, whA, "瓶", 10, 200, 10000, 2000},
      {"in 10 at 4.00 averages", 2, whA, "瓶", 10, 400, 20000, 3000},
      {"out 5 keeps the cost", -9, whA, "瓶", 5, 0, 15000, 3000},
      {"out 1 箱 below zero is allowed", -9, whB, "箱", 1, 0, -12000, 3000},
      {"a unit the goods lacks", -9, whA, "桶", 1, 0, 15000, 3000, "#1:「可乐」单位不存在：桶"},
      {"a quantity past any real stock", 9, whA, "箱", 9e15, 1, 15000, 3000,
       "#1:「可乐」数量或单价超出范围"},
  };
  for (const auto& s : steps) {
    auto l = line(cola, s.unit, s.cnt, s.price);
    l["goods_name"] = "可乐";
    auto answer = post(s.type, s.wh, json::array({l}));
    if (s.error)
      EXPECT_EQ(answer["message"], s.error) << s.what;
    else
      EXPECT_EQ(answer["code"], 0) << s.what << answer.dump();
    auto b = balance(cola, s.wh);
    EXPECT_EQ(b.remain, s.remain) << s.what;
    EXPECT_EQ(b.cost, s.cost) << s.what;
  }
  auto conn = f.db.acquire();
  std::vector<int64_t> after;
  for (const auto& r :
       conn->query("SELECT balance_after FROM stock_flow WHERE warehouse_id = ? ORDER BY n", {whA}))
    after.push_back(r.integer("balance_after"));
  EXPECT_EQ(after, (std::vector<int64_t>{10000, 20000, 15000}));

  setting("stock", {{"disableZeroStockOut", true}});
  auto l = line(cola, "箱", 2);
  l["goods_name"] = "可乐";
  EXPECT_EQ(post(-9, whA, json::array({l}))["message"], "#1:「可乐」库存不足");
  EXPECT_EQ(balance(cola, whA).remain, 15000);
}

TEST_F(StockTest, ARefusedLineWritesNothingAndUsesNoNumber) {
  auto first = booked(9, whA, json::array({line(cola, "瓶", 1, 100)}));
  auto flows = count("stock_flow"), docs = count("stock_orders");
  auto answer = post(9, whA, json::array({line(cola, "瓶", 5, 100), line("nothing", "瓶", 1)}));
  EXPECT_EQ(answer["message"], "#2:「nothing」商品不存在");
  EXPECT_EQ(count("stock_flow"), flows);
  EXPECT_EQ(count("stock_orders"), docs);
  EXPECT_EQ(balance(cola, whA).remain, 1000);
  auto next = booked(9, whA, json::array({line(cola, "瓶", 1, 101)}));
  auto no = [&](const std::string& id) {
    return area.ok("stock/orders/getOrders", {{"ordersId", id}})["orders_no"].get<std::string>();
  };
  EXPECT_EQ(no(next).back() - no(first).back(), 1) << "the refused save issued no number";
}

// A stock line keeps the page's own keys (pictures, remarks, theme columns) but no figure the
// server owns: a cost, profit or applied quantity sent with it is never answered.
TEST_F(StockTest, AStockLineKeepsNoFigureTheServerOwns) {
  auto sent = line(cola, "瓶", 2, 100);
  sent.update({{"cost_price", 1},
               {"profit_money", 299},
               {"stock_cnt", 9},
               {"line_id", "mine"},
               {"remark", "留着"},
               {"goods_img", "a.png"}});
  auto id = booked(9, whA, json::array({sent}));
  auto read = [&] {
    auto back = area.ok("stock/orders/getOrders", {{"ordersId", id}})["orders_goods"][0];
    for (const char* key : {"cost_price", "profit_money", "stock_cnt", "line_id"})
      EXPECT_FALSE(back.contains(key)) << key;
    EXPECT_EQ(back["remark"], "留着");
    EXPECT_EQ(back["goods_img"], "a.png");
  };
  read();
  // A line saved before these were dropped from what the page sends reads the same.
  sent.erase("goods_id");
  f.db.acquire()->execute("UPDATE stock_orders_goods SET doc = ? WHERE orders_id = ?",
                          {sent.dump(), id});
  read();
}

TEST_F(StockTest, BatchesLeaveAsNamedAndNeverGoBelowZero) {
  auto in = line(milk, "盒", 30, 100);
  in["bnlist"] = batches({{"B1", 10}, {"B2", 10}, {"B3", 10}});
  booked(2, whA, json::array({in}));
  auto list = area.ok("stock/trace/listBatch", {{"warehouseId", whA},
                                                {"goodsId", milk},
                                                {"type", "normal"},
                                                {"pageSize", 1000},
                                                {"sortField", {"create_time", "asc"}}});
  ASSERT_EQ(list["total"], 3);
  auto out = line(milk, "盒", 25);
  out["bnlist"] = batches({{"B1", 10}, {"B2", 10}, {"B3", 5}});
  booked(-9, whA, json::array({out}));
  auto b3 = area.ok("stock/trace/queryBatch",
                    {{"warehouseId", whA}, {"goodsId", milk}, {"keyword", "B3"}});
  EXPECT_EQ(b3["quantity"], 5);

  struct Bad {
    json entries;
    double cnt;
    const char* message;
  };
  const Bad bad[] = {
      {batches({{"B1", 1}}), 1, "#1:「鲜奶」批次库存不足：B1"},
      {batches({{"B9", 1}}), 1, "#1:「鲜奶」该批次不在库：B9"},
      {batches({{"B3", 2}}), 3, "#1:「鲜奶」批次数量合计与商品数量不一致"},
      {json::array(), 1, "#1:「鲜奶」请录入批次明细"},
      {batches({{"B3", 3}, {"B3", 3}}), 6, "#1:「鲜奶」批次库存不足：B3"},
  };
  for (const auto& c : bad) {
    auto l = line(milk, "盒", c.cnt);
    l["goods_name"] = "鲜奶";
    l["bnlist"] = c.entries;
    EXPECT_EQ(post(-9, whA, json::array({l}))["message"], c.message) << c.entries.dump();
  }
  EXPECT_EQ(balance(milk, whA).remain, 5000);
}

TEST_F(StockTest, BatchDetailListsTheGoodsOtherBatchesInItsWarehouse) {
  auto inA = line(milk, "盒", 30, 100);
  inA["bnlist"] = batches({{"B1", 10}, {"B2", 10}, {"B3", 10}});
  booked(2, whA, json::array({inA}));
  auto inB = line(milk, "盒", 4, 100);
  inB["bnlist"] = batches({{"B1", 4}});  // the same number held in the other warehouse
  booked(2, whB, json::array({inB}));
  auto b3 = area.ok("stock/trace/queryBatch",
                    {{"warehouseId", whA}, {"goodsId", milk}, {"keyword", "B3"}});
  auto detail = area.ok("stock/trace/getBatchDetail", {{"id", b3["_id"]}});
  std::vector<std::pair<std::string, std::string>> siblings;
  for (const auto& s : detail["sibling_batches"]) siblings.emplace_back(s["bn"], s["warehouse_id"]);
  EXPECT_EQ(siblings, (std::vector<std::pair<std::string, std::string>>{{"B1", whA}, {"B2", whA}}));
}

TEST_F(StockTest, SerialsMoveOnceAndVoidsTakeThemBack) {
  auto in = line(phone, "台", 2, 100000);
  in["snlist"] = serials({"SN1", "SN2"});
  auto inId = booked(2, whA, json::array({in}));
  struct Bad {
    int type;
    std::vector<std::string> sns;
    const char* message;
  };
  const Bad bad[] = {
      {9, {"SN1"}, "#1:「手机」序列号已在库：SN1"},
      {9, {"A1", "A1"}, "#1:「手机」序列号重复：A1"},
      {-9, {"SN9"}, "#1:「手机」该序列号不在库：SN9"},
      {-9, {"SN1", "SN2", "SN3"}, "#1:「手机」数量与序列号个数不一致"},
  };
  for (const auto& c : bad) {
    auto l = line(phone, "台", c.sns.size() == 3 ? 2 : c.sns.size());
    l["goods_name"] = "手机";
    l["snlist"] = serials(c.sns);
    EXPECT_EQ(post(c.type, whA, json::array({l}))["message"], c.message);
  }
  auto out = line(phone, "台", 1);
  out["goods_name"] = "手机";
  out["snlist"] = serials({"SN1"});
  auto outId = booked(-1, whA, json::array({out}));
  out["remark"] = "again";  // a second sale, not a repeat of the first call
  EXPECT_EQ(post(-1, whA, json::array({out}))["message"], "#1:「手机」该序列号已出库：SN1");
  // The stock-in cannot be voided while SN1 is sold; voiding the sale first brings it back.
  EXPECT_EQ(area.call("stock/orders/deleteOrders", {{"ordersId", inId}})["message"],
            "该序列号已出库：SN1");
  area.ok("stock/orders/deleteOrders", {{"ordersId", outId}});
  auto sn1 = area.ok("stock/trace/querySerialNo",
                     {{"warehouseId", whA}, {"goodsId", phone}, {"keyword", "SN1"}});
  EXPECT_EQ(sn1["state"], 1);
  auto detail = area.ok("stock/trace/getSerialDetail", {{"id", sn1["_id"]}});
  EXPECT_EQ(detail["records"].size(), 3u) << "in, out and the out's reversal";
  area.ok("stock/orders/deleteOrders", {{"ordersId", inId}});
  EXPECT_EQ(balance(phone, whA).remain, 0);
}

TEST_F(StockTest, AnOrderAppliedInPartsMovesItsStateAndAVoidGivesItBack) {
  booked(9, whA, json::array({line(cola, "瓶", 100, 100)}));
  auto orderId = area.ok("sales/orders/saveOrders",
                         {{"ordersId", ""},
                          {"data",
                           {{"store_id", store},
                            {"orders_date", f.clock.now},
                            {"orders_goods", json::array({line(cola, "瓶", 10, 300)})},
                            {"goods_total_count", 10},
                            {"goods_total_money", 3000},
                            {"orders_total_money", 3000}}}});
  area.ok("sales/orders/approvedOrders", {{"ordersId", orderId}});
  auto order = [&] { return area.ok("sales/orders/getOrders", {{"ordersId", orderId}}); };
  auto lineId = order()["orders_goods"][0]["line_id"];
  auto part = [&](double cnt) {
    auto l = line(cola, "瓶", cnt);
    l["goods_name"] = "可乐";
    l["src_line_id"] = lineId;
    auto d = doc(-1, whA, json::array({l}));
    d["data"]["rel_orders_id"] = orderId;
    d["data"]["rel_orders_type"] = "sales";
    return area.call("stock/orders/outOrders", d);
  };
  EXPECT_EQ(part(11)["message"], "#1:「可乐」超出未出入库数量");
  EXPECT_EQ(part(-1)["message"], "#1:「可乐」超出未出入库数量") << "the sign stays the order's";
  // The list's count of stocked-out sales follows the stock documents that move the order.
  auto stocked = [&] {
    return area.ok("sales/orders/listOrders", {{"state", json::array({2})}})["total"];
  };
  EXPECT_EQ(part(4)["code"], 0);
  EXPECT_EQ(order()["state"], 1);
  EXPECT_EQ(order()["orders_goods"][0]["stock_cnt"], 4);
  EXPECT_EQ(stocked(), 0);
  auto second = part(6)["data"];
  EXPECT_EQ(order()["state"], 2);
  EXPECT_EQ(stocked(), 1);
  EXPECT_EQ(order()["stock_orders_ids"].size(), 2u);
  EXPECT_EQ(part(1)["message"], "源单状态已变更，请刷新");
  area.ok("stock/orders/deleteOrders", {{"ordersId", second}});
  EXPECT_EQ(order()["state"], 1);
  EXPECT_EQ(stocked(), 0);
  EXPECT_EQ(order()["orders_goods"][0]["stock_cnt"], 4);
  EXPECT_EQ(count("stock_flow WHERE reverse_of IS NOT NULL"), 1);
  // The whole remainder at once, then undone by the order's own cancel.
  area.ok("sales/orders/applyStockOrders", {{"ordersId", orderId}, {"warehouseId", whA}});
  EXPECT_EQ(order()["state"], 2);
  EXPECT_EQ(stocked(), 1);
  EXPECT_EQ(balance(cola, whA).remain, 90000);
  // Its stock documents complete with the order and reopen with it.
  auto stockState = [&] {
    auto ids = order()["stock_orders_ids"];
    return area.ok("stock/orders/getOrders", {{"ordersId", ids.back()}})["state"];
  };
  area.ok("sales/orders/deliverOrders", {{"ordersId", orderId}});
  area.ok("sales/orders/completeOrders", {{"ordersId", orderId}});
  EXPECT_EQ(stockState(), 9);
  EXPECT_EQ(area.call("stock/orders/deleteOrders", {{"ordersId", order()["stock_orders_ids"][0]}})
                .value("message", ""),
            "源单已完成，不能撤销出入库");
  area.ok("sales/orders/cancelOrders", {{"ordersId", orderId}});  // 9 → 3
  EXPECT_EQ(stockState(), 1);
  area.ok("sales/orders/cancelOrders", {{"ordersId", orderId}});  // 3 → 2
  area.ok("sales/orders/cancelOrders", {{"ordersId", orderId}});  // 2 → 1, stock undone
  EXPECT_EQ(order()["state"], 1);
  EXPECT_EQ(order()["stock_orders_ids"], json::array());
  EXPECT_EQ(balance(cola, whA).remain, 100000);
}

// A stock-in made from a purchase costs what the purchase line cost, its amount over its base
// quantity, whatever price the page sends and in whichever unit it counts; stock-ins of parts of
// the line take shares of that amount that add up to it.
TEST_F(StockTest, AStockInFromAPurchaseIsCostedByThePurchaseLine) {
  // 2 cases of 12 at 12.50: 25.00 for 24 bottles.
  auto bought = line(cola, "箱", 2, 1250);
  auto purchase = approvedOrder("purchase/orders", json::array({bought}));
  auto part = line(cola, "瓶", 7, 1);  // a price no purchase line holds
  part["goods_name"] = "可乐";
  part["src_line_id"] = lineIds("purchase/orders", purchase)[0];
  auto first = fromOrder(2, "purchase", purchase, json::array({part}));
  ASSERT_EQ(first["code"], 0) << first.dump();
  EXPECT_EQ(balance(cola, whA).cost, 1042) << "25.00 ÷ 24 bottles, per bottle";
  auto rest = area.ok("purchase/orders/applyStockOrders",
                      {{"ordersId", purchase}, {"warehouseId", whA}})["stockOrdersId"];
  EXPECT_EQ(balance(cola, whA).remain, 24000);
  EXPECT_EQ(balance(cola, whA).cost, 1042);
  // 7 and 17 bottles: 7/24 and the rest of 25.00, so the stock-ins book the line's amount exactly.
  using Lines = std::vector<std::pair<double, double>>;
  EXPECT_EQ(valued(first["data"]), (Lines{{104.2, 729.2}}));
  EXPECT_EQ(valued(rest), (Lines{{104.2, 1770.8}}));
  auto conn = f.db.acquire();
  EXPECT_EQ(conn->queryOne("SELECT SUM(cost_amount) AS a FROM stock_flow")->integer("a"), 25000);
}

// Goods that come back (a sales refund's stock-in, a sale's return line applied with its stock-out)
// enter at the cost the record holds, whatever price the page sends; each line states what it
// booked.
TEST_F(StockTest, GoodsThatComeBackEnterAtTheCurrentCost) {
  booked(9, whA, json::array({line(cola, "瓶", 10, 200)}));
  auto fromPage = [&](const std::string& srcLineId, double cnt) {
    auto l = line(cola, "瓶", cnt, 99999);
    l["goods_name"] = "可乐";
    l["src_line_id"] = srcLineId;
    return l;
  };
  auto refund = approvedOrder("sales/refund", json::array({line(cola, "瓶", 2, 500)}));
  auto back = fromOrder(3, "sales-refund", refund,
                        json::array({fromPage(lineIds("sales/refund", refund)[0], 2)}));
  ASSERT_EQ(back["code"], 0) << back.dump();
  auto returned = line(cola, "瓶", -1, 500);
  returned["reverse"] = true;
  auto sale = approvedOrder("sales/orders", json::array({line(cola, "瓶", 3, 500), returned}));
  auto saleLines = lineIds("sales/orders", sale);
  auto out = fromOrder(-1, "sales", sale,
                       json::array({fromPage(saleLines[0], 3), fromPage(saleLines[1], -1)}));
  ASSERT_EQ(out["code"], 0) << out.dump();
  EXPECT_EQ(balance(cola, whA).remain, 10000);
  EXPECT_EQ(balance(cola, whA).cost, 2000);
  using Lines = std::vector<std::pair<double, double>>;
  EXPECT_EQ(valued(back["data"]), (Lines{{200, 400}}));
  EXPECT_EQ(valued(out["data"]), (Lines{{200, 600}, {200, -200}}));
}

// A stock document made by hand is valued by its type: a purchase or other stock-in at the price
// entered; a sales return, an overage or a transfer-in, which bring goods the company already
// holds, at the record's cost; a stock-out at the cost it takes away. Each line states what it
// booked.
TEST_F(StockTest, AHandMadeStockDocumentIsValuedByItsType) {
  booked(9, whA, json::array({line(cola, "瓶", 10, 200)}));
  struct Step {
    const char* what;
    int type;
    double cnt, price;            // as entered, fen per bottle
    int64_t cost;                 // the record's cost after it, tenths of a fen per bottle
    double linePrice, lineTotal;  // as read back
  };
  const Step steps[] = {
      {"a purchase at its price averages in", 2, 10, 400, 3000, 400, 4000},
      {"a sales return", 3, 5, 9999, 3000, 300, 1500},
      {"an overage", 1, 4, 9999, 3000, 300, 1200},
      {"a transfer-in naming no transfer", 4, 3, 9999, 3000, 300, 900},
      {"a stock-out", -9, 2, 9999, 3000, 300, 600},
      {"another stock-in at its price", 9, 10, 540, 3600, 540, 5400},
  };
  for (const auto& s : steps) {
    auto l = line(cola, "瓶", s.cnt, s.price);
    l["goods_name"] = "可乐";
    auto id = booked(s.type, whA, json::array({l}));
    EXPECT_EQ(balance(cola, whA).cost, s.cost) << s.what;
    EXPECT_EQ(valued(id), (std::vector<std::pair<double, double>>{{s.linePrice, s.lineTotal}}))
        << s.what;
  }
}

// On a stock document made from an order, a line naming no order line is the clerk's own: valued
// as on a hand-made document of that type, it leaves the order's remainders and state alone, also
// when the document is voided. A line naming an order line must name one of that order.
TEST_F(StockTest, ALineOfItsOwnOnADocumentFromAnOrderIsValuedAsAHandMadeOne) {
  using Lines = std::vector<std::pair<double, double>>;
  booked(9, whA, json::array({line(cola, "瓶", 10, 200)}));
  struct Step {
    const char *kind, *folder;
    int type;
    double cnt, price;            // as entered, fen per bottle
    int64_t cost;                 // the record's cost after it, tenths of a fen per bottle
    double linePrice, lineTotal;  // as read back
  };
  const Step steps[] = {
      {"purchase", "purchase/orders", 2, 10, 400, 3000, 400, 4000},
      {"sales-refund", "sales/refund", 3, 5, 9999, 3000, 300, 1500},
      {"sales", "sales/orders", -1, 2, 9999, 3000, 300, 600},
      {"purchase-refund", "purchase/refund", -2, 1, 9999, 3000, 300, 300},
  };
  auto own = [&](double cnt, double price) {
    auto l = line(cola, "瓶", cnt, price);
    l["goods_name"] = "可乐";
    return l;
  };
  std::map<std::string, std::string> orders, documents;
  for (const auto& s : steps) {
    auto orderId = approvedOrder(s.folder, json::array({line(cola, "瓶", 1, 500)}));
    auto answer = fromOrder(s.type, s.kind, orderId, json::array({own(s.cnt, s.price)}));
    ASSERT_EQ(answer["code"], 0) << s.kind << answer.dump();
    EXPECT_EQ(balance(cola, whA).cost, s.cost) << s.kind;
    EXPECT_EQ(valued(answer["data"]), (Lines{{s.linePrice, s.lineTotal}})) << s.kind;
    auto order = area.ok(std::string(s.folder) + "/getOrders", {{"ordersId", orderId}});
    EXPECT_EQ(order["state"], 1) << s.kind;
    EXPECT_EQ(order["orders_goods"][0]["stock_cnt"], 0) << s.kind;
    orders[s.kind] = orderId;
    documents[s.kind] = answer["data"];
  }
  auto purchase = orders["purchase"];
  auto applying = [&](const std::string& srcLineId) {
    auto l = own(1, 1);
    l["src_line_id"] = srcLineId;
    return l;
  };
  for (const auto& srcLineId : {std::string("nope"), lineIds("sales/orders", orders["sales"])[0]})
    EXPECT_EQ(fromOrder(2, "purchase", purchase, json::array({applying(srcLineId)}))["message"],
              "#1:「可乐」源单商品不存在")
        << srcLineId;
  // Beside the purchase's line, a line of its own still enters at its price; the purchase line
  // alone completes the purchase, and voiding a document of the clerk's lines does not reopen it.
  auto both =
      fromOrder(2, "purchase", purchase,
                json::array({applying(lineIds("purchase/orders", purchase)[0]), own(2, 700)}));
  ASSERT_EQ(both["code"], 0) << both.dump();
  EXPECT_EQ(valued(both["data"]), (Lines{{500, 500}, {700, 1400}}));
  area.ok("stock/orders/deleteOrders", {{"ordersId", documents["purchase"]}});
  EXPECT_EQ(area.ok("purchase/orders/getOrders", {{"ordersId", purchase}})["state"], 2);
}

// A batch entry is the batch it moves: a stock-out finds its batch by id (else by number) and the
// line keeps that batch's number and dates, not the ones sent with it; a stock-in finds batches by
// number alone, so an id sent with a new number makes that new batch.
TEST_F(StockTest, ABatchEntryStatesTheBatchItMoved) {
  auto in = line(milk, "盒", 6, 100);
  in["bnlist"] = json::array({{{"bn", "B1"}, {"quantity", 3}, {"expire_date", 2000}},
                              {{"bn", "B2"}, {"quantity", 3}, {"expire_date", 3000}}});
  booked(2, whA, json::array({in}));
  auto b1 = area.ok("stock/trace/queryBatch",
                    {{"warehouseId", whA}, {"goodsId", milk}, {"keyword", "B1"}});
  auto out = line(milk, "盒", 1);
  out["bnlist"] = json::array({{{"bn_id", b1["_id"]},
                                {"bn", "B2"},
                                {"quantity", 1},
                                {"expire_date", 9},
                                {"prod_date", 9}}});
  auto outId = booked(-9, whA, json::array({out}));
  auto entry =
      area.ok("stock/orders/getOrders", {{"ordersId", outId}})["orders_goods"][0]["bnlist"][0];
  EXPECT_EQ(entry["bn_id"], b1["_id"]);
  EXPECT_EQ(entry["bn"], "B1");
  EXPECT_EQ(entry["expire_date"], 2000);
  EXPECT_EQ(entry["prod_date"], b1["prod_date"]);
  auto quantity = [&](const char* bn) {
    auto b = area.ok("stock/trace/queryBatch",
                     {{"warehouseId", whA}, {"goodsId", milk}, {"keyword", bn}});
    return b.is_object() ? b.value("quantity", json(-1)) : json(nullptr);
  };
  EXPECT_EQ(quantity("B1"), 2);
  EXPECT_EQ(quantity("B2"), 3);

  auto more = line(milk, "盒", 2, 100);
  more["bnlist"] = json::array({{{"bn_id", b1["_id"]}, {"bn", "B9"}, {"quantity", 2}}});
  booked(2, whA, json::array({more}));
  EXPECT_EQ(quantity("B1"), 2);
  EXPECT_EQ(quantity("B9"), 2);
}

TEST_F(StockTest, ALockedWarehouseRefusesEveryChangeButItsStockTaking) {
  auto earlier = booked(9, whA, json::array({line(cola, "瓶", 10, 100)}));
  auto conn = f.db.acquire();
  stock::setLock(*conn, shop, whA, true, f.clock.now);
  const std::string locked = "仓库【默认仓库】盘点锁定中，暂停出入库";
  EXPECT_EQ(post(9, whA, json::array({line(cola, "瓶", 1, 100)}))["message"], locked);
  EXPECT_EQ(post(-9, whA, json::array({line(cola, "瓶", 1)}))["message"], locked);
  EXPECT_EQ(area.call("stock/orders/deleteOrders", {{"ordersId", earlier}})["message"], locked);
  stock::Actor actor{shop, ownerUid, "Owner", {}};
  auto refusal = [&](auto&& work) {
    try {
      store::inTransaction(*conn, store::Connection::TxMode::Write, work);
    } catch (const BizError& e) {
      return std::string(e.what());
    }
    return std::string("done");
  };
  EXPECT_EQ(
      refusal([&] {
        stock::adjustStock(*conn, actor, cola, whA, {{"", 5000, 100}}, "库存调整", f.clock.now);
      }),
      locked);
  EXPECT_EQ(refusal([&] {
              stock::clearStock(*conn, actor, cola, std::nullopt, std::nullopt, f.clock.now);
            }),
            locked);
  stock::Document taking;
  taking.companyId = shop;
  taking.stkType = -5;
  taking.originKind = "invetak";
  taking.warehouseId = whA;
  taking.state = 1;
  taking.allowLocked = true;
  taking.lines.push_back({.goodsId = cola, .unit = "瓶", .qty = 2000});
  EXPECT_EQ(refusal([&] { stock::post(*conn, taking, f.clock.now); }), "done");
  EXPECT_EQ(balance(cola, whA).remain, 8000);
  // A transfer's in-document brings its source cost, averaged with what the target holds.
  booked(9, whB, json::array({line(cola, "瓶", 2, 400)}));
  stock::Document arrival;
  arrival.companyId = shop;
  arrival.stkType = 4;
  arrival.originKind = "transfer";
  arrival.warehouseId = whB;
  arrival.state = 1;
  arrival.lines.push_back({.goodsId = cola, .unit = "瓶", .qty = 2000, .cost = 1000});
  EXPECT_EQ(refusal([&] { stock::post(*conn, arrival, f.clock.now); }), "done");
  EXPECT_EQ(balance(cola, whB).cost, 2500) << "(2 × 4.00 + 2 × 1.00) / 4";
}

TEST_F(StockTest, AdjustAndClearBookTypeZeroDocuments) {
  booked(9, whA, json::array({line(cola, "瓶", 10, 200)}));
  auto in = line(milk, "盒", 4, 100);
  in["bnlist"] = batches({{"B1", 4}});
  booked(2, whB, json::array({in}));
  auto conn = f.db.acquire();
  stock::Actor actor{shop, ownerUid, "Owner", {}};
  store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
    stock::adjustStock(*conn, actor, cola, whA, {{"", 8000, 2500}}, "库存调整", f.clock.now);
  });
  EXPECT_EQ(balance(cola, whA).remain, 8000);
  EXPECT_EQ(balance(cola, whA).cost, 2500);
  EXPECT_EQ(count("stock_orders WHERE stk_type = 0 AND origin_kind = 'adjust'"), 1);
  store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
    stock::clearStock(*conn, actor, milk, std::nullopt, std::nullopt, f.clock.now);
  });
  EXPECT_FALSE(balance(milk, whB).exists);
  EXPECT_EQ(count("batch WHERE quantity = 0 AND state = 3"), 1);
}

// Eight clerks sell the last unit at once with negative stock forbidden: exactly one sells it.
TEST_F(StockTest, OnlyOneOfManyRacingSalesTakesTheLastUnit) {
  setting("stock", {{"disableZeroStockOut", true}});
  booked(9, whA, json::array({line(cola, "瓶", 1, 100)}));
  std::atomic<int> sold = 0, short_ = 0;
  std::vector<std::thread> clerks;
  for (int i = 0; i < 8; ++i)
    clerks.emplace_back([&, i] {
      auto l = line(cola, "瓶", 1);
      l["remark"] = "clerk " + std::to_string(i);  // different bodies: not one repeated create
      auto answer = post(-9, whA, json::array({l}));
      if (answer["code"] == 0) ++sold;
      if (answer.value("message", "").ends_with("库存不足")) ++short_;
    });
  for (auto& t : clerks) t.join();
  EXPECT_EQ(sold, 1);
  EXPECT_EQ(short_, 7);
  EXPECT_EQ(balance(cola, whA).remain, 0);
}

TEST_F(StockTest, ARepeatedCreateBooksOnceAndRightsAreCheckedPerCall) {
  auto d = doc(9, whA, json::array({line(cola, "瓶", 3, 100)}));
  actions::Envelope env;
  env.action = "stock/orders/intoOrders";
  env.data = d;
  env.companyId = shop;
  env.token = ownerToken;
  env.idempotencyKey = "k1";
  auto first = dispatcher.callFunction(tables.functions["pelor-app"], env).body;
  auto again = dispatcher.callFunction(tables.functions["pelor-app"], env).body;
  EXPECT_EQ(first["data"], again["data"]);
  EXPECT_EQ(balance(cola, whA).remain, 3000);
  // The clerk may take stock out of B only, and may not bring stock in.
  EXPECT_EQ(post(9, whB, json::array({line(cola, "瓶", 1, 100)}), clerkToken)["code"], 403);
  EXPECT_EQ(post(-9, whA, json::array({line(cola, "瓶", 1)}), clerkToken)["message"],
            "无该仓库权限");
  EXPECT_EQ(post(-9, whB, json::array({line(cola, "瓶", 1)}), clerkToken)["code"], 0);
  auto bad = doc(0, whA, json::array({line(cola, "瓶", 1)}));
  EXPECT_EQ(area.call("stock/orders/intoOrders", bad)["message"], "业务类型错误");
  auto list = area.ok("stock/orders/listOrders", {{"direction", "outstock"}, {"pageNo", 1}});
  EXPECT_EQ(list["total"], 1);
  EXPECT_EQ(list["data"][0]["stk_name"], "其他出库");
}

// Every action that books or unbooks stock, moves a document whose stock documents it changes,
// or reads what those change to make another record, names the posting turn (the stock
// counter): on PostgreSQL such calls queue instead of colliding and running again (a cancel
// racing the postings answered "服务器繁忙" to most callers once its retries ran out, and so did
// delivery orders made from sales). It is named first: a call holding another counter while it
// waits for the turn made every call naming that counter wait behind it.
TEST_F(StockTest, ActionsTouchingStockQueueForThePostingTurnFirst) {
  std::vector<std::string> names = {
      "stock/orders/intoOrders",          "stock/orders/outOrders",
      "stock/orders/approvedOrders",      "stock/orders/deleteOrders",
      "stock/goods/updateGoodsStock",     "stock/goods/updateGoodsCostPrice",
      "stock/goods/deleteGoods",          "stock/transfer/processOrders",
      "stock/transfer/deleteOrders",      "stock/invetak/processOrders",
      "stock/invetak/deleteOrders",       "sales/orders/deliverOrders",
      "sales/orders/updateOrders",        "deliver/orders/saveOrders",
      "deliver/orders/createOrdersByWith"};
  for (const char* family : {"receipt", "payment", "chargeoff"})
    for (const char* act : {"createOrders", "approvedOrders", "deleteOrders"})
      names.push_back(std::string("finance/") + family + "/" + act);
  // Saves too: every writer of the trade documents changes their version, so they queue
  // together instead of colliding on it.
  for (const char* folder : {"sales/orders", "sales/refund", "purchase/orders", "purchase/refund"})
    for (const char* act : {"approvedOrders", "completeOrders", "cancelOrders", "deleteOrders",
                            "applyStockOrders", "saveOrders"})
      names.push_back(std::string(folder) + "/" + act);
  for (const auto& name : names) {
    const auto* spec = tables.functions["pelor-app"].find(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(std::count(spec->counters.begin(), spec->counters.end(), stock::postingTurn()), 1)
        << name;
    EXPECT_EQ(spec->counters.front(), stock::postingTurn()) << name;
  }
}

// A posting in flight in its company's turn, and another company's postings on the same tables
// meanwhile: neither is cancelled. Serializable checks lock what a scan reads as a whole table,
// and so counted the other company's writes as conflicts: under load such postings answered
// "服务器繁忙" once their retries ran out.
TEST_F(StockTest, APostingIsNotCancelledByAnotherCompanysPostings) {
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite runs one write at once";
  auto other = branch();
  // With statistics, as the server keeps them, the planner reads small tables whole.
  store::analyzeGrownTables(*f.db.acquire());
  auto inFlight = postingInFlight(other.id, other.warehouse, other.goodsId);
  booked(9, whA, json::array({line(cola, "瓶", 5, 100)}));
  booked(-9, whA, json::array({line(cola, "瓶", 2)}));
  approvedOrder("sales/orders", json::array({line(cola, "瓶", 1, 300)}));
  EXPECT_NO_THROW(inFlight->commit());
  EXPECT_EQ(balance(cola, whA).remain, 3000);
  auto conn = f.db.acquire();
  EXPECT_EQ(stock::balanceOf(*conn, other.id, other.goodsId, "", other.warehouse).remain, 1000);
  EXPECT_EQ(stock::checkInvariants(*conn, other.id), std::vector<std::string>{});
}

// The company's other writes wait for a posting in its turn, and it for them: here a delete of
// the warehouse a stock-in in flight brings stock into. Side by side, each would read the
// other's snapshot without the other's change, and the warehouse would go with stock in it.
TEST_F(StockTest, TheCompanysOtherWritesWaitForAPostingInItsTurn) {
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite runs one write at once";
  auto inFlight = postingInFlight(shop, whB, cola);
  json answer;
  std::jthread deleting([&] { answer = area.call("stock/warehouse/delete", {{"id", whB}}); });
  auto observer = f.db.acquire();
  auto waiting = [&] {
    return observer
        ->queryOne(
            "SELECT COUNT(*) AS n FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND "
            "database = (SELECT oid FROM pg_database WHERE datname = current_database())")
        ->integer("n");
  };
  for (int i = 0; i < 200 && waiting() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(waiting(), 1) << "the delete waits for the turn";
  inFlight->commit();
  deleting.join();
  EXPECT_EQ(answer["message"], "仓库中还有库存，不能删除");
  EXPECT_EQ(balance(cola, whB).remain, 1000);
}

// A read needs no turn: a clerk's list answers while a posting holds the company's turn.
TEST_F(StockTest, TheCompanysReadsDoNotWaitForAPostingInItsTurn) {
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite runs one write at once";
  auto inFlight = postingInFlight(shop, whB, cola);
  auto listing =
      std::async(std::launch::async, [&] { return area.call("stock/warehouse/list", {}); });
  auto answered = listing.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  inFlight->commit();
  EXPECT_TRUE(answered) << "the list waited for the posting";
  EXPECT_EQ(listing.get()["code"], 0);
}

// A warehouse goes only when nothing holds it: each case makes one hold on warehouse B, the
// delete is refused with its reason, the hold is released. Then B goes and takes no more stock.
TEST_F(StockTest, AWarehouseIsDeletedOnlyWhenNothingHoldsIt) {
  // A stray row naming warehouse B, or its removal.
  auto stray = [&](const std::string& statement, const std::string& goodsId) {
    f.db.acquire()->execute(statement, {shop, whB, goodsId});
  };
  struct Case {
    const char* what;
    std::string wh;
    std::function<void()> hold, release;
    const char* message;
  };
  // Identical stock-outs within minutes are one create, so each case moves its own quantity.
  const std::vector<Case> cases = {
      {"the default warehouse", whA, [] {}, [] {}, "默认仓库不能删除"},
      {"stock on hand", whB, [&] { booked(9, whB, json::array({line(cola, "瓶", 1, 100)})); },
       [&] { booked(-9, whB, json::array({line(cola, "瓶", 1)})); }, "仓库中还有库存，不能删除"},
      {"stock below zero", whB, [&] { booked(-9, whB, json::array({line(cola, "瓶", 2)})); },
       [&] { booked(9, whB, json::array({line(cola, "瓶", 2, 100)})); },
       "仓库中还有库存，不能删除"},
      {"a batch still holding units", whB,
       [&] {
         stray(
             "INSERT INTO batch (_id, company_id, warehouse_id, goods_id, bn, quantity, "
             "create_time, update_time) VALUES ('stray', ?, ?, ?, 'B9', 1000, 0, 0)",
             milk);
       },
       [&] {
         stray("DELETE FROM batch WHERE company_id = ? AND warehouse_id = ? AND goods_id = ?",
               milk);
       },
       "仓库中还有批次库存，不能删除"},
      {"a serial still in stock", whB,
       [&] {
         stray(
             "INSERT INTO serial (_id, company_id, warehouse_id, goods_id, sn, create_time, "
             "update_time) VALUES ('stray', ?, ?, ?, 'SN9', 0, 0)",
             phone);
       },
       [&] {
         stray("DELETE FROM serial WHERE company_id = ? AND warehouse_id = ? AND goods_id = ?",
               phone);
       },
       "仓库中还有在库序列号，不能删除"},
      {"an open transfer out of it", whB,
       [&] {
         stray(
             "INSERT INTO transfer_orders (_id, company_id, orders_no, orders_date, "
             "out_warehouse_id, into_warehouse_id, state, create_time, update_time) VALUES "
             "('stray', ?, 'T9', 0, ?, ?, 2, 0, 0)",
             whA);
       },
       [&] {
         stray(
             "UPDATE transfer_orders SET state = 9 WHERE company_id = ? AND out_warehouse_id = ? "
             "AND into_warehouse_id = ?",
             whA);
       },
       "仓库中还有未完成的调拨单，不能删除"},
      {"an open stock-taking of it", whB,
       [&] {
         stray(
             "INSERT INTO invetak_orders (_id, company_id, orders_no, orders_date, warehouse_id, "
             "create_time, update_time) SELECT 'stray', ?, 'P9', 0, ?, 0, 0 WHERE ? <> ''",
             whA);
       },
       [&] {
         stray(
             "UPDATE invetak_orders SET void = 1 WHERE company_id = ? AND warehouse_id = ? AND "
             "? <> ''",
             whA);
       },
       "仓库中还有未完成的盘点单，不能删除"},
  };
  for (const auto& c : cases) {
    c.hold();
    EXPECT_EQ(area.call("stock/warehouse/delete", {{"id", c.wh}})["message"], c.message) << c.what;
    c.release();
  }
  // Batches and serials that left, and stock records at zero, do not hold it.
  auto milkLine = line(milk, "盒", 2);
  milkLine["bnlist"] = batches({{"B1", 2}});
  booked(2, whB, json::array({milkLine}));
  booked(-9, whB, json::array({milkLine}));
  auto phoneLine = line(phone, "台", 1);
  phoneLine["snlist"] = serials({"SN1"});
  booked(2, whB, json::array({phoneLine}));
  booked(-9, whB, json::array({phoneLine}));
  area.ok("stock/warehouse/delete", {{"id", whB}});
  EXPECT_EQ(area.ok("stock/warehouse/list", json::object()).size(), 1u);
  EXPECT_EQ(post(9, whB, json::array({line(cola, "瓶", 3, 100)}))["message"], "仓库不存在");
  EXPECT_EQ(area.call("stock/warehouse/delete", {{"id", whB}})["message"], "记录不存在");
}

}  // namespace
