// Transfers and stock-takings through the dispatcher, as the pages call them: executions book
// stock documents at the right cost, a locked warehouse stops every change except its own
// stock-taking, the server recomputes what the page shows, and rights and states hold.
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "fixture.h"
#include "goods/goods_store.h"
#include "shop_suite.h"
#include "stock/stock_engine.h"
#include "stock/warehouses.h"

using namespace pelor;
using nlohmann::json;

namespace {

// The fragment every locked-warehouse refusal must contain; the check uses find, so a longer
// message that includes it still passes.
constexpr const char* kLocked = "盘点锁定中";

// Each test runs against a fresh shop with two members. The clerk may create transfers and
// stock-takings. The approver may also query, approve and delete. Calls made without a token use
// the suite's own default caller.
class StockMovesTest : public fixture::ShopSuite {
 protected:
  std::string clerkToken, approverToken;
  // whB is set only by tests that call warehouse(). Every other test works in the default
  // warehouse alone.
  std::string whA, whB, cola;

  // The approve rights belong only to the approver. The tests rely on this split to show that each
  // action checks rights on every call.
  void SetUp() override {
    table = buildTables().functions.at("pelor-app");
    openShop();
    clerkToken =
        member("clerk", "Clerk", {"all-wh", "transfer-orders-create", "stock-invetak-create"});
    approverToken = member("approver", "Approver",
                           {"all-wh", "stock-transfer-query", "transfer-orders-approve",
                            "stock-invetak-approve", "query-orders-all", "transfer-orders-delete"});
    auto conn = f.db.acquire();
    // The shop's default warehouse, which the page names 默认仓库.
    whA = *stock::defaultWarehouseId(*conn, shop);
    goods::GoodsInput in;
    in.name = "可乐";
    in.unit = "瓶";
    // Quantities are in thousandths of the base unit, so one 箱 (12000) is 12 瓶 (1000 each).
    in.units = {{"瓶", 1000}, {"箱", 12000}};
    // One SKU per unit, so both 瓶 and 箱 are valid on a line.
    for (const auto& u : in.units) in.skus.push_back({"", {}, u.name, u.scale, {}, "", "", 0});
    cola = goods::writeGoods(*conn, shop, "", in, f.clock.now).id;
  }

  // Creates the warehouse through the page action, then finds its id by scanning the list for the
  // name. If two warehouses share the name, the first match wins. If none is found, it returns "".
  std::string warehouse(const std::string& name) {
    ok("stock/warehouse/save", {{"id", ""}, {"data", {{"name", name}, {"state", 1}}}});
    for (const auto& w : ok("stock/warehouse/list", json::object()))
      if (w["name"] == name) return w["_id"];
    return "";
  }
  // A raw engine line. qty is in thousandths of a bottle, and price is in tenths of a fen per
  // bottle.
  stock::MoveLine bottles(int64_t qty, int64_t price) {
    stock::MoveLine line;
    line.goodsId = cola;
    line.goodsName = "可乐";
    line.unit = "瓶";
    line.qty = qty;
    line.price = price;
    return line;
  }
  // Books `qty` bottles into a warehouse at `price` tenths of a fen each.
  void stockIn(const std::string& wh, int64_t qty, int64_t price) {
    auto conn = f.db.acquire();
    stock::Document doc;
    doc.companyId = shop;
    doc.stkType = 9;
    doc.warehouseId = wh;
    doc.lines.push_back(bottles(qty * 1000, price));
    store::inTransaction(*conn, store::Connection::TxMode::Write,
                         [&] { stock::post(*conn, doc, f.clock.now); });
  }
  stock::Balance balance(const std::string& wh) {
    auto conn = f.db.acquire();
    return stock::balanceOf(*conn, shop, cola, "", wh);
  }
  // The page's form of a line: goods_cnt is in the named unit and goods_price is in fen. stock_cnt
  // is sent as 999 on purpose, so tests can show the server replaces it with the book quantity.
  json line(const std::string& unit, double cnt, double price = 300) {
    return {{"goods_id", cola}, {"goods_name", "可乐"}, {"goods_unit", unit},
            {"goods_cnt", cnt}, {"goods_price", price}, {"stock_cnt", 999}};
  }
  json transfer(const std::string& from, const std::string& to, json lines) {
    return {{"out_warehouse_id", from},
            {"into_warehouse_id", to},
            {"orders_date", f.clock.now},
            {"remark", "补货"},
            {"orders_goods", std::move(lines)}};
  }
  // The second, empty row copies what a page sends from a blank form row. The saved sheet keeps
  // only one line, so blank rows are dropped.
  json invetak(const std::string& wh, double actual, double price = 250) {
    return {{"warehouse_id", wh},
            {"orders_date", f.clock.now},
            {"orders_goods", json::array({{{"goods_id", cola},
                                           {"goods_name", "可乐"},
                                           {"goods_unit", "瓶"},
                                           {"actual_cnt", actual},
                                           {"goods_price", price}},
                                          {{"goods_id", ""}, {"goods_name", ""}}})}};
  }
  // An empty ordersId creates a new sheet. ok answers the new sheet's id.
  std::string save(const std::string& kind, const json& data, const std::string& token = "") {
    return ok("stock/" + kind + "/saveOrders", {{"ordersId", ""}, {"data", data}}, token);
  }
  // Uses call rather than ok, so a refusal comes back whole and its code or message can be
  // checked.
  json act(const std::string& kind, const std::string& what, const std::string& id,
           const std::string& token = "") {
    return call("stock/" + kind + "/" + what, {{"ordersId", id}}, token);
  }
  // The order matters. Processing a sheet that has not been approved is refused as a state error.
  void approveAndProcess(const std::string& kind, const std::string& id) {
    ok("stock/" + kind + "/approvedOrders", {{"ordersId", id}});
    ok("stock/" + kind + "/processOrders", {{"ordersId", id}});
  }
  // Builds one row per stock document id: [stk_type, warehouse_id, state, rel_orders_type, summed
  // flow qty, summed cost_amount]. It assumes every id exists, because the header result is
  // dereferenced without a check.
  json stockOrders(const json& ids) {
    auto conn = f.db.acquire();
    json out = json::array();
    for (const auto& id : ids) {
      auto h = conn->queryOne(
          "SELECT stk_type, warehouse_id, state, rel_orders_type FROM "
          "stock_orders WHERE _id = ?",
          {id.get<std::string>()});
      auto flow = conn->queryOne(
          "SELECT SUM(qty) AS q, SUM(cost_amount) AS a FROM stock_flow WHERE stock_orders_id = ?",
          {id.get<std::string>()});
      out.push_back({h->integer("stk_type"), h->text("warehouse_id"), h->integer("state"),
                     h->text("rel_orders_type"), flow->integer("q"), flow->integer("a")});
    }
    return out;
  }
};

// The transfer is 5 瓶 plus 1 箱, which is 17 bottles. The saved sheet counts 6 in line units and
// totals 5 × 300 + 3600 = 5100 fen.
TEST_F(StockMovesTest, AnExecutedTransferBooksTwoDocumentsAtTheSourceCost) {
  whB = warehouse("二号仓库");
  stockIn(whA, 10, 2000);  // 10 at 2.00
  // After both stock-ins, A holds 20 bottles averaging (10 × 2000 + 10 × 4000) ÷ 20 = 3000.
  stockIn(whA, 10, 4000);  // 10 at 4.00 → cost 3.00
  stockIn(whB, 12, 1000);  // the target holds some at 1.00
  auto id = save("transfer", transfer(whA, whB, {line("瓶", 5), line("箱", 1, 3600)}), clerkToken);
  auto saved = ok("stock/transfer/getOrders", {{"ordersId", id}}, clerkToken);
  EXPECT_EQ(saved["state"], 0);
  EXPECT_EQ(saved["out_warehouse_name"], "默认仓库");
  EXPECT_EQ(saved["orders_goods"].size(), 2u);
  EXPECT_EQ(saved["orders_goods"][0]["stock_cnt"], 20);  // the book now, not what was sent
  EXPECT_EQ(saved["orders_goods"][1]["total_money"], 3600);
  EXPECT_EQ(saved["orders_goods_count"], 6);
  EXPECT_EQ(saved["orders_total_money"], 5100);
  EXPECT_TRUE(saved["stock_orders_ids"].empty());

  // Processing moves the sheet from 0 through 1 to state 2 and books one stock-out document and
  // one stock-in document.
  approveAndProcess("transfer", id);
  auto done = ok("stock/transfer/getOrders", {{"ordersId", id}});
  EXPECT_EQ(done["state"], 2);
  // 17 bottles leave A at 3.00 and arrive in B valued at 3.00 each: 51.00 either way.
  EXPECT_EQ(stockOrders(done["stock_orders_ids"]), json::parse(R"([[-4, ")" + whA +
                                                               R"(", 1, "transfer", -17000, -51000],
                            [4, ")" + whB + R"(", 1, "transfer", 17000, 51000]])"));
  // A keeps 20 − 17 = 3 bottles at its unchanged average of 3000.
  EXPECT_EQ(balance(whA).remain, 3000);
  EXPECT_EQ(balance(whA).cost, 3000);
  EXPECT_EQ(balance(whB).remain, 29000);
  EXPECT_EQ(balance(whB).cost, 2172);  // (12 × 1.00 + 17 × 3.00) ÷ 29
  // A sheet already processed cannot be processed a second time.
  EXPECT_EQ(act("transfer", "processOrders", id)["message"], "当前单据状态不允许该操作");
  // Completing the sheet moves it from 2 to 9.
  ok("stock/transfer/completeOrders", {{"ordersId", id}});
  EXPECT_EQ(ok("stock/transfer/getOrders", {{"ordersId", id}})["state"], 9);
  auto conn = f.db.acquire();
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
}

// The stock documents an execution books state what they booked: a transfer's lines at the source
// cost and a stock-taking's overage at the record's cost, not the cost price the sheet was saved
// with.
TEST_F(StockMovesTest, AnExecutionsStockDocumentsStateTheCostTheyBooked) {
  whB = warehouse("二号仓库");
  stockIn(whA, 10, 3000);
  auto moved = save("transfer", transfer(whA, whB, {line("瓶", 5, 100)}));
  approveAndProcess("transfer", moved);
  ok("stock/warehouse/updateLock", {{"id", whB}, {"locked", true}});
  // B holds the 5 transferred bottles. Counting 7 makes an overage of 2 bottles.
  auto counted = save("invetak", invetak(whB, 7, 999));
  approveAndProcess("invetak", counted);
  // Gathers [goods_cnt, goods_price, total_money] from every stock document that the sheet's
  // execution booked.
  auto lines = [&](const std::string& kind, const std::string& id) {
    json out = json::array();
    auto sheet = ok("stock/" + kind + "/getOrders", {{"ordersId", id}});
    for (const auto& stockId : sheet["stock_orders_ids"]) {
      auto document = ok("stock/orders/getOrders", {{"ordersId", stockId}});
      for (const auto& l : document["orders_goods"])
        out.push_back({l["goods_cnt"], l["goods_price"], l["total_money"]});
    }
    return out;
  };
  EXPECT_EQ(lines("transfer", moved), json::parse("[[5, 300, 1500], [5, 300, 1500]]"));
  EXPECT_EQ(lines("invetak", counted), json::parse("[[2, 300, 600]]"));
  // The overage was booked at the existing cost, so B's average does not move.
  EXPECT_EQ(balance(whB).cost, 3000);
}

TEST_F(StockMovesTest, AStockTakingBooksTheShortageAtCurrentCostOnItsLockedWarehouse) {
  // 10 bottles at 2500; the stock-taking's default price of 250 fen equals this cost.
  stockIn(whA, 10, 2500);
  // The lock comes from the clerk, who holds all-wh, before the stock-taking is saved against the
  // warehouse.
  ok("stock/warehouse/updateLock", {{"id", whA}, {"locked", true}}, clerkToken);
  auto id = save("invetak", invetak(whA, 8), clerkToken);
  auto saved = ok("stock/invetak/getOrders", {{"ordersId", id}}, clerkToken);
  EXPECT_EQ(saved["orders_goods"].size(), 1u);
  EXPECT_EQ(saved["orders_goods"][0]["stock_cnt"], 10);
  // A count of 8 against a book of 10 gives −2, and −2 × 250 = −500 fen.
  EXPECT_EQ(saved["orders_goods"][0]["goods_cnt"], -2);
  EXPECT_EQ(saved["orders_goods"][0]["total_money"], -500);
  EXPECT_EQ(saved["shortage_count"], 2);
  EXPECT_EQ(saved["shortage_money"], -500);
  EXPECT_EQ(saved["overage_money"], 0);

  approveAndProcess("invetak", id);
  auto done = ok("stock/invetak/getOrders", {{"ordersId", id}});
  EXPECT_EQ(done["state"], 2);
  // The shortage books type −5 at −2000 units and −5000 tenths of a fen, which is 2 bottles at
  // 2500.
  EXPECT_EQ(stockOrders(done["stock_orders_ids"]),
            json::parse(R"([[-5, ")" + whA + R"(", 1, "invetak", -2000, -5000]])"));
  EXPECT_EQ(balance(whA).remain, 8000);
  auto conn = f.db.acquire();
  EXPECT_EQ(conn->queryOne("SELECT state FROM warehouse WHERE _id = ?", {whA})->integer("state"),
            2);  // still locked: only a person unlocks it
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
}

TEST_F(StockMovesTest, AStockTakingCountsAgainstTheBookAtExecution) {
  // The book holds 2. A count of 3.456 saves as 3.456 − 2 = 1.456, shown as 1.46, and 1.46 × 250 =
  // 365.
  stockIn(whA, 2, 1000);
  auto id = save("invetak", invetak(whA, 3.456));
  auto saved = ok("stock/invetak/getOrders", {{"ordersId", id}});
  EXPECT_EQ(saved["orders_goods"][0]["goods_cnt"], 1.46);  // rounded to 2 decimals
  EXPECT_EQ(saved["overage_count"], 1.46);
  EXPECT_EQ(saved["overage_money"], 365);
  // This stock-in after the save raises the book to 3 before the sheet executes.
  stockIn(whA, 1, 1000);  // counted 3.456 is the truth, whatever moved after the save
  approveAndProcess("invetak", id);
  auto done = ok("stock/invetak/getOrders", {{"ordersId", id}});
  EXPECT_EQ(done["orders_goods"][0]["stock_cnt"], 3);
  // At execution the difference is recomputed as 3.456 − 3 = 0.456, shown 0.46. The booked type 1
  // is an overage.
  EXPECT_EQ(done["orders_goods"][0]["goods_cnt"], 0.46);
  EXPECT_EQ(stockOrders(done["stock_orders_ids"])[0][0], 1);
  // The balance lands exactly on the counted 3456 thousandths, not on 3 plus a rounded difference.
  EXPECT_EQ(balance(whA).remain, 3456);
}

TEST_F(StockMovesTest, ALockedWarehouseRefusesEveryChangeButItsOwnStockTaking) {
  whB = warehouse("二号仓库");
  stockIn(whA, 10, 1000);
  stockIn(whB, 10, 1000);
  // One transfer leaves A and the other enters A, so the lock on A must block both directions.
  auto out = save("transfer", transfer(whA, whB, {line("瓶", 1)}));
  auto in = save("transfer", transfer(whB, whA, {line("瓶", 1)}));
  auto counted = save("invetak", invetak(whA, 7));
  // Everything is approved before the lock, so only processing is left to be refused.
  for (const auto& id : {out, in}) ok("stock/transfer/approvedOrders", {{"ordersId", id}});
  ok("stock/invetak/approvedOrders", {{"ordersId", counted}});
  ok("stock/warehouse/updateLock", {{"id", whA}, {"locked", true}});
  for (const auto& id : {out, in}) {
    auto answer = act("transfer", "processOrders", id);
    EXPECT_NE(answer["message"].get<std::string>().find(kLocked), std::string::npos) << answer;
    EXPECT_EQ(ok("stock/transfer/getOrders", {{"ordersId", id}})["state"], 1);  // nothing moved
  }
  // A direct engine stock-out without allowLocked is refused too, not just the page actions.
  stock::Document doc;
  doc.companyId = shop;
  doc.stkType = -9;
  doc.warehouseId = whA;
  doc.lines.push_back(bottles(1000, 0));
  auto conn = f.db.acquire();
  EXPECT_THROW(store::inTransaction(*conn, store::Connection::TxMode::Write,
                                    [&] { stock::post(*conn, doc, f.clock.now); }),
               BizError);
  // Only the stock-taking of A itself still runs. A goes from 10 to 7, and B stays at 10 because
  // neither transfer moved.
  ok("stock/invetak/processOrders", {{"ordersId", counted}});
  EXPECT_EQ(balance(whA).remain, 7000);
  EXPECT_EQ(balance(whB).remain, 10000);
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
}

TEST_F(StockMovesTest, BadSavesAreRefusedWithTheirReasonAndWriteNothing) {
  whB = warehouse("二号仓库");
  auto conn = f.db.acquire();
  // A second company whose default warehouse must look nonexistent to this shop.
  auto other = company::createCompany(
      *conn, "Other", accounts::createUser(*conn, {"x", "", "", "x"}, f.clock.now), f.clock.now);
  auto foreign = stock::seedDefaultWarehouse(*conn, other, f.clock.now);
  auto twice = invetak(whA, 1);
  twice["orders_goods"][1] = twice["orders_goods"][0];
  auto remarked = line("瓶", 1);
  // Holds a control character (U+202E), which the remark check must refuse.
  remarked["remark"] = "补\u202E货";
  auto specified = invetak(whA, 1);
  // A BEL byte inside goods_spec, which the same check refuses.
  specified["orders_goods"][0]["goods_spec"] = "500\x07ml";
  struct Case {
    std::string kind;
    json data;
    std::string message;
  } cases[] = {
      {"transfer", transfer(whA, whA, {line("瓶", 1)}), "调入仓库不能与调出仓库相同"},
      {"transfer", transfer("", whB, {line("瓶", 1)}), "请选择调出仓库"},
      {"transfer", transfer(whA, foreign, {line("瓶", 1)}), "调入仓库不存在"},
      {"transfer", transfer(whA, whB, {{{"goods_id", ""}, {"goods_name", ""}}}),
       "未添加任何商品信息"},
      {"transfer", transfer(whA, whB, {line("瓶", 0)}), "#1:「可乐」调拨数量必须大于0"},
      {"transfer", transfer(whA, whB, {line("瓶", 1), line("桶", 1)}), "#2:「可乐」单位不存在：桶"},
      {"transfer",
       transfer(whA, whB, {{{"goods_id", "nope"}, {"goods_name", "假货"}, {"goods_cnt", 1}}}),
       "#1:「假货」商品不存在"},
      {"invetak", invetak("", 1), "请选择盘点仓库"},
      {"invetak", invetak(whA, -1), "#1:「可乐」实际数量不能小于0"},
      {"invetak", twice, "#2:「可乐」商品重复盘点"},
      {"transfer", transfer(whA, whB, {remarked}), "remark不能包含控制字符"},
      {"invetak", specified, "goods_spec不能包含控制字符"},
  };
  // Each refusal names its reason. Line-level messages are prefixed with the 1-based line position
  // and the goods name.
  for (const auto& c : cases) {
    auto answer = call("stock/" + c.kind + "/saveOrders", {{"ordersId", ""}, {"data", c.data}});
    EXPECT_EQ(answer["message"], c.message) << c.data;
  }
  // Every case was refused with no header and no line rows left behind.
  for (const char* table : {"transfer_orders", "invetak_orders", "sheet_orders_goods"})
    EXPECT_EQ(conn->queryOne(std::string("SELECT COUNT(*) AS n FROM ") + table)->integer("n"), 0);
  // A data value that is not an object fails shape validation and returns a code rather than a
  // business message.
  auto shaped = call("stock/transfer/saveOrders", {{"ordersId", ""}, {"data", "x"}});
  EXPECT_EQ(shaped["code"], "invalid-param");
  // A newline is accepted in a remark, unlike the control characters above.
  remarked["remark"] = "第一行\n第二行";  // a remark may run over lines
  save("transfer", transfer(whA, whB, {remarked}));
}

TEST_F(StockMovesTest, RightsAndStatesAreEnforcedWhateverThePageOffers) {
  whB = warehouse("二号仓库");
  auto id = save("transfer", transfer(whA, whB, {line("瓶", 1)}), clerkToken);
  // The clerk sees the sheet the clerk made.
  auto mine = ok("stock/transfer/listOrders", {{"pageNo", 1}, {"pageSize", 10}}, clerkToken);
  EXPECT_EQ(mine["total"], 1);
  // 403 means the clerk lacks the approve right. The refusal comes from rights, not from the
  // sheet's state.
  EXPECT_EQ(act("transfer", "approvedOrders", id, clerkToken)["code"], 403);
  EXPECT_EQ(act("transfer", "processOrders", id)["message"], "当前单据状态不允许该操作");
  // Edits at 0 keep the number and replace the lines.
  auto edited = transfer(whA, whB, {line("瓶", 2), line("瓶", 3)});
  ok("stock/transfer/saveOrders", {{"ordersId", id}, {"data", edited}}, clerkToken);
  // The edit keeps the same id and replaces the lines rather than appending, so the count is 2 + 3
  // = 5, not 6.
  EXPECT_EQ(ok("stock/transfer/getOrders", {{"ordersId", id}})["orders_goods_count"], 5);
  ok("stock/transfer/approvedOrders", {{"ordersId", id}}, approverToken);
  auto approved = ok("stock/transfer/getOrders", {{"ordersId", id}}, approverToken);
  EXPECT_EQ(approved["approved_name"], "Approver");
  EXPECT_EQ(call("stock/transfer/saveOrders", {{"ordersId", id}, {"data", edited}},
                 clerkToken)["message"],
            "当前单据状态不允许编辑");
  EXPECT_EQ(act("transfer", "approvedOrders", id)["message"], "当前单据状态不允许该操作");
  // Even the sheet's maker cannot delete it without the delete right.
  EXPECT_EQ(act("transfer", "deleteOrders", id, clerkToken)["code"], 403);  // the maker, at 1
  ok("stock/transfer/deleteOrders", {{"ordersId", id}}, approverToken);     // a deleter, at 1
  EXPECT_EQ(act("transfer", "getOrders", id)["message"], "单据不存在");
  // Another member's document stays hidden without the right to see every document.
  auto owners = save("invetak", invetak(whA, 1));
  EXPECT_EQ(act("invetak", "getOrders", owners, clerkToken)["message"], "单据不存在");
  EXPECT_EQ(ok("stock/invetak/listOrders", {{"keyword", "默认"}}, clerkToken)["total"], 0);
  EXPECT_EQ(ok("stock/invetak/listOrders", {{"keyword", "默认"}})["total"], 1);
}

// A processed transfer refuses the approver's delete as a state error. Only the default caller's
// delete voids it and reverses both of its stock documents.
TEST_F(StockMovesTest, VoidingAnExecutedTransferTakesItsStockBackAndOnlyAnAdminMayDoIt) {
  whB = warehouse("二号仓库");
  stockIn(whA, 10, 2000);
  auto id = save("transfer", transfer(whA, whB, {line("瓶", 4)}));
  approveAndProcess("transfer", id);
  auto ids = ok("stock/transfer/getOrders", {{"ordersId", id}})["stock_orders_ids"];
  EXPECT_EQ(act("transfer", "deleteOrders", id, approverToken)["message"],
            "当前单据状态不允许该操作");
  // A transfer's stock document can be undone only through the transfer, never alone.
  EXPECT_NE(call("stock/orders/deleteOrders", {{"ordersId", ids[0]}})["code"],
            0);  // not on its own
  ok("stock/transfer/deleteOrders", {{"ordersId", id}});
  EXPECT_EQ(balance(whA).remain, 10000);
  EXPECT_EQ(balance(whB).remain, 0);
  auto conn = f.db.acquire();
  // The one stock document left unvoided is the initial stockIn. Both of the transfer's documents
  // are void.
  EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM stock_orders WHERE void = 0")->integer("n"),
            1);
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
}

TEST_F(StockMovesTest, BatchGoodsMoveOldestFirstAndKeepTheirNumbers) {
  whB = warehouse("二号仓库");
  goods::GoodsInput in;
  in.name = "批次奶";
  in.unit = "盒";
  in.units = {{"盒", 1000}};
  // Trace type 2 makes each line carry batch entries.
  in.traceType = 2;
  in.skus.push_back({"", {}, "盒", 1000, {}, "", "", 0});
  std::string milk;
  {
    auto conn = f.db.acquire();
    milk = goods::writeGoods(*conn, shop, "", in, f.clock.now).id;
    for (const char* bn : {"B1", "B2", "B3"}) {
      stock::Document doc;
      doc.companyId = shop;
      doc.stkType = 9;
      doc.warehouseId = whA;
      stock::MoveLine l;
      l.goodsId = milk;
      l.goodsName = "批次奶";
      l.unit = "盒";
      l.qty = 10000;
      l.price = 1000;
      l.batches = {{"", bn, 0, 0, 0, 10000}};
      doc.lines.push_back(l);
      store::inTransaction(*conn, store::Connection::TxMode::Write,
                           [&] { stock::post(*conn, doc, f.clock.now); });
      // Moves the clock forward so B1, B2 and B3 each enter later than the one before.
      f.clock.now += 1000;
    }
  }
  // No bnlist is sent, so the transfer itself picks the batches.
  json l = {{"goods_id", milk}, {"goods_name", "批次奶"}, {"goods_unit", "盒"}, {"goods_cnt", 25}};
  auto id = save("transfer", transfer(whA, whB, {l}));
  approveAndProcess("transfer", id);
  auto conn = f.db.acquire();
  json batches = json::array();
  // Sorting on warehouse_id = ? puts B's rows first (false sorts before true), then A's, each
  // ordered by batch number.
  for (const auto& r : conn->query("SELECT warehouse_id, bn, quantity FROM batch WHERE goods_id = "
                                   "? ORDER BY warehouse_id = ?, bn",
                                   {milk, whA}))
    batches.push_back(
        {r.text("warehouse_id") == whA ? "A" : "B", r.text("bn"), r.integer("quantity")});
  // 25 boxes take B1 and B2 whole and 5 from B3. The batch numbers carry over to B, and A keeps
  // its emptied batches as rows at 0.
  EXPECT_EQ(batches, json::parse(R"([["B","B1",10000],["B","B2",10000],["B","B3",5000],
                                     ["A","B1",0],["A","B2",0],["A","B3",5000]])"));
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
}

}  // namespace
