// The goods, warehouse and dictionary actions through the dispatcher, on a fresh company
// seeded as registration seeds it, and the stock engine as a table of movements.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "actions/idempotency.h"
#include "app/new_company.h"
#include "area_calls.h"
#include "catalog/catalog.h"
#include "company/company_store.h"
#include "core/errors.h"
#include "fixture.h"
#include "goods/goods_actions.h"
#include "settings/settings_actions.h"
#include "shop_suite.h"
#include "stock/stock_actions.h"
#include "stock/stock_engine.h"
#include "stock/warehouses.h"
#include "xlsx_text.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Fixture for the goods, stock and settings actions on the shop opened by the suite. Every test
// reaches the server through the dispatcher (call, ok) and checks figures in the database directly
// where the answer alone would not show them.
class GoodsTest : public fixture::ShopSuite {
 protected:
  // clerkToken belongs to a member holding only "goods-edit" and "price". warehouse is the default
  // warehouse's id; bottles() and balance() fall back to it.
  std::string clerkToken, warehouse;

  void SetUp() override {
    // The three action sets go into the dispatcher's table before the shop is opened, so every
    // call in the tests finds its action. The settings set gets an empty second argument.
    goods::registerGoodsActions(table);
    stock::registerStockActions(table);
    settings::registerSettingsActions(table, {});
    openShop();
    // The clerk lacks the bid and cost price rights and the delete right.
    // PriceRightsHideAndKeepPrices relies on exactly this set.
    clerkToken = member("clerk", "Clerk", {"goods-edit", "price"});
    // The company seeded by openShop has a default warehouse, and its id is read once here.
    warehouse = *stock::defaultWarehouseId(*f.db.acquire(), shop);
  }

  // Counts rows over the whole table, not per company. Each test starts on one fresh company, so
  // the total is that company's. Only fixed table names are passed in this file.
  int64_t count(const std::string& table) {
    return f.db.acquire()->queryOne("SELECT COUNT(*) AS n FROM " + table)->integer("n");
  }
  // remain comes back in thousandths of a base unit and cost in tenths of a fen, e.g. 10 bottles
  // at 2.50 read as 10000 and 2500. An empty wh means the default warehouse. An empty skuId is
  // passed on as it is.
  stock::Balance balance(const std::string& goodsId, const std::string& skuId = "",
                         std::string wh = "") {
    auto conn = f.db.acquire();
    return stock::balanceOf(*conn, shop, goodsId, skuId, wh.empty() ? warehouse : wh);
  }

  // 瓶 with 箱(=12瓶), colours 红/蓝 with their own prices, 10 红 at 2.50 in stock.
  json bottles() {
    // Prices are in fen: 300 is 3.00 yuan, and the red 箱 row at 3400 is 34.00 yuan. The stock row
    // names its combination by value, 红. Its cost_amount of 25 is a page figure that the server
    // recomputes, as the first test shows.
    return {{"name", "可口可乐"},
            {"code", ""},
            {"unit", "瓶"},
            {"unit_list", {{{"unit", "瓶"}, {"scale", 1}}, {{"unit", "箱"}, {"scale", 12}}}},
            {"spec_list", {{{"name", "颜色"}, {"code", "color"}, {"values", {"红", "蓝"}}}}},
            {"sku_diff_price", true},
            {"sku_datas",
             {{{"skus", {"红"}}, {"unit", "瓶"}, {"price", 300}, {"bid_price", 200}},
              {{"skus", {"蓝"}}, {"unit", "瓶"}, {"price", 350}, {"bid_price", 210}},
              {{"skus", {"红"}}, {"unit", "箱"}, {"price", 3400}}}},
            {"stock_datas",
             {{{"warehouse_id", warehouse},
               {"name", "红"},
               {"stock_num", 10},
               {"cost_price", 250},
               {"cost_amount", 25}}}}};
  }
  // An empty goodsId creates and a given one edits. The answer's data is the goods id either way,
  // so a save can be chained into get().
  std::string save(const json& data, const std::string& goodsId = "") {
    return ok("goods/index/saveGoods", {{"goodsId", goodsId}, {"data", data}, {"version", "v2"}});
  }
  // A member token reads the record under that member's rights; price fields and warehouse rows
  // may then be missing.
  json get(const std::string& goodsId, const std::string& token = "") {
    return ok("goods/index/getGoods", {{"goodsId", goodsId}}, token);
  }
  // Returns the first row with that combination name, or "" when none matches. The red bottle and
  // red box rows share one sku id, so the first match is enough.
  std::string skuOf(const json& goods, const std::string& name) {
    for (const auto& row : goods["sku_datas"])
      if (row["name"] == name) return row["sku_id"];
    return "";
  }
};

// The page's _id, cost_price, price_range_text and unit_desc are all replaced by server figures.
// The range 3~3.5 comes from the bottle rows at 300 and 350 fen; the 34-yuan box row is left out
// of it.
TEST_F(GoodsTest, SavedGoodsReadsBackWithServerFigures) {
  auto data = bottles();
  data["_id"] = "forged-id";
  data["cost_price"] = 1;
  data["price_range_text"] = "0~0";
  data["unit_desc"] = "forged";
  auto id = save(data);
  auto g = get(id);
  EXPECT_NE(g["_id"], "forged-id");
  EXPECT_EQ(g["code"], "SP000001");
  EXPECT_EQ(g["unit_desc"], "瓶 / 箱(=12瓶)");
  EXPECT_EQ(g["price_range_text"], "3~3.5");
  EXPECT_EQ(g["price"], 300);  // the first price row
  EXPECT_EQ(g["sku_datas"].size(), 3u);
  EXPECT_EQ(g["sku_datas"][2]["scale"], 12);
  // Worked: 10 bottles × 250 gives 2500 in tenths of a fen, not the 25 sent on the stock row.
  EXPECT_EQ(g["stock_datas"][0]["cost_amount"], 2500);  // 10 × 250 fen, never the page's yuan
  EXPECT_EQ(g["cost_price"], 250);                      // from the booked stock, not the page
  EXPECT_EQ(g["stock_num"], 10);
  // The box row of 红 shares the combination's sku id.
  EXPECT_EQ(g["sku_datas"][0]["sku_id"], g["sku_datas"][2]["sku_id"]);
}

// Each case changes one thing in a fresh bottles() record. The save must answer a non-zero code
// whose message contains the expected text.
TEST_F(GoodsTest, BadRecordsAreRefusedAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* message;
  };
  // Pictures are accepted only as addresses inside the app's own file storage. Both an outside
  // host and a path that climbs out with .. are refused.
  const std::vector<Case> cases = {
      {"no name", [](json& d) { d["name"] = "  "; }, "请填写商品名称"},
      {"no unit", [](json& d) { d["unit"] = ""; }, "请选择商品单位"},
      {"box of 0", [](json& d) { d["unit_list"][1]["scale"] = 0; }, "辅助单位换算数量必须大于0"},
      {"box of -2", [](json& d) { d["unit_list"][1]["scale"] = -2; }, "辅助单位换算数量必须大于0"},
      {"box of 1", [](json& d) { d["unit_list"][1]["scale"] = 1; }, "辅助单位换算数量不能为1"},
      {"aux = base", [](json& d) { d["unit_list"][1]["unit"] = "瓶"; },
       "辅助单位不能与基本单位相同"},
      {"scale as text", [](json& d) { d["unit_list"][1]["scale"] = "twelve"; },
       "参数格式错误: scale"},
      {"negative price", [](json& d) { d["sku_datas"][1]["price"] = -1; }, "价格不能为负数"},
      // Above what an order line may carry: the goods could never be sold.
      {"price past the order bound",
       [](json& d) { d["sku_datas"][1]["price"] = 100'000'000'000'000; }, "价格超出范围"},
      {"price as object", [](json& d) { d["sku_datas"][1]["price"] = json::object(); },
       "参数格式错误: price"},
      {"unknown row unit", [](json& d) { d["sku_datas"][2]["unit"] = "盒"; }, "单位不存在：盒"},
      {"same combination twice", [](json& d) { d["sku_datas"][1]["skus"] = {"红"}; },
       "单品组合重复：红"},
      {"a value no goods spec offers", [](json& d) { d["sku_datas"][1]["skus"] = {"绿"}; },
       "规格值不存在：绿"},
      {"spec without values", [](json& d) { d["spec_list"][0]["values"] = json::array(); },
       "每个规格下最少需要一个属性值"},
      {"list of wrong type", [](json& d) { d["unit_list"] = "瓶"; }, "参数格式错误: unit_list"},
      {"too many combinations",
       [](json& d) {
         // Three specs of eleven values each give 11 × 11 × 11 = 1331 combinations, past the limit
         // of 1000 named in the message.
         json values = json::array();
         for (int i = 0; i < 11; ++i) values.push_back("v" + std::to_string(i));
         d["spec_list"] = json::array();
         for (const char* name : {"甲", "乙", "丙"})
           d["spec_list"].push_back({{"name", name}, {"values", values}});
       },
       "规格组合最多1000个"},
      {"foreign picture", [](json& d) { d["imgs"] = {"https://evil.example/a.png"}; },
       "图片地址无效"},
      {"picture outside storage", [](json& d) { d["imgs"] = {"/file/../vendalo.db"}; },
       "图片地址无效"},
      {"negative initial stock", [](json& d) { d["stock_datas"][0]["stock_num"] = -1; },
       "期初库存量不能为负数"},
      {"traced goods with initial stock", [](json& d) { d["trace_type"] = 2; },
       "追溯商品不能设置期初库存"},
      {"initial stock of an unknown warehouse",
       [](json& d) { d["stock_datas"][0]["warehouse_id"] = "nope"; }, "仓库不存在"},
  };
  // call() returns the whole answer without asserting success, so refusals can be read. ok() is
  // used where success is expected.
  for (const auto& c : cases) {
    auto data = bottles();
    c.change(data);
    auto answer = call("goods/index/saveGoods", {{"goodsId", ""}, {"data", data}});
    EXPECT_NE(answer["code"], 0) << c.what;
    EXPECT_NE(answer["message"].get<std::string>().find(c.message), std::string::npos)
        << c.what << ": " << answer["message"];
  }
  // After every refusal not one row exists in goods, skus, the stock ledger or stock documents. A
  // refused record therefore books no initial stock either.
  EXPECT_EQ(count("goods"), 0);
  EXPECT_EQ(count("goods_sku"), 0);
  EXPECT_EQ(count("stock_flow"), 0);
  EXPECT_EQ(count("stock_orders"), 0);
}

// Prices are kept to one decimal of a fen. A string "12.34" is parsed like a number and rounded
// half up to 12.3, and 0.05 rounds up to 0.1.
TEST_F(GoodsTest, PricesAreExactToATenthOfAFen) {
  auto data = bottles();
  data["sku_datas"][0]["price"] = 1234.5;   // kept exactly
  data["sku_datas"][1]["price"] = "12.34";  // rounded half up to one decimal
  data["sku_datas"][2]["price"] = 0.05;
  auto g = get(save(data));
  EXPECT_EQ(g["sku_datas"][0]["price"], 1234.5);
  EXPECT_EQ(g["sku_datas"][1]["price"], 12.3);
  EXPECT_EQ(g["sku_datas"][2]["price"], 0.1);
  // A second save of what was read changes nothing (no money grows on a round trip).
  save(g, g["_id"]);
  auto again = get(g["_id"]);
  EXPECT_EQ(again["sku_datas"], g["sku_datas"]);
  EXPECT_EQ(again["stock_datas"], g["stock_datas"]);
}

// A copy is a create carrying the source record, so its code X1 collides until it is cleared. A
// cleared code gets the next issued one, SP000001, because X1 used up no number.
TEST_F(GoodsTest, CodesAreIssuedAndUniqueAndACopyIsANewRecord) {
  auto data = bottles();
  data["code"] = "X1";
  auto first = save(data);
  // A copy sends the source record, its id and code included, with an empty goods id.
  auto copy = get(first);
  // The goods id is empty, so this is a create even though data still holds the source's _id.
  auto refused = call("goods/index/saveGoods", {{"goodsId", ""}, {"data", copy}});
  EXPECT_EQ(refused["message"], "商品编号已存在：X1");
  copy["code"] = "";
  auto second = save(copy);
  EXPECT_NE(second, first);
  EXPECT_EQ(get(second)["code"], "SP000001");
  EXPECT_EQ(get(first)["code"], "X1");
  // The copy's price rows are its own; the source keeps its rows and stock.
  EXPECT_NE(get(second)["sku_datas"][0]["_id"], get(first)["sku_datas"][0]["_id"]);
  // The source's 10 red bottles stay booked: 10000 thousandths.
  EXPECT_EQ(balance(first, skuOf(get(first), "红")).remain, 10000);
  // An edit that keeps its own code passes; taking another live goods' code does not.
  auto edit = get(second);
  // Re-saving a record with its own code passes the uniqueness check; only another live goods'
  // code counts as taken.
  save(edit, second);
  edit["code"] = "X1";
  EXPECT_EQ(call("goods/index/saveGoods", {{"goodsId", second}, {"data", edit}})["message"],
            "商品编号已存在：X1");
  // A deleted goods frees its code once its stock is gone.
  EXPECT_EQ(call("goods/index/deleteGoods", {{"goodsId", first}})["message"],
            "商品还有库存，不能删除");
}

// Issued codes skip codes typed by hand: with SP000001 and SP000002 taken, the next issued code is
// SP000003.
TEST_F(GoodsTest, AnIssuedCodeSkipsCodesTypedByHand) {
  for (const char* code : {"SP000001", "SP000002"}) {
    auto data = bottles();
    // Names differ per record. A create repeated with the same data inside the idempotency window
    // would answer the earlier record instead of making a new one.
    data["name"] = code;
    data["code"] = code;
    save(data);
  }
  EXPECT_EQ(get(save(bottles()))["code"], "SP000003");
}

// Initial stock books one ledger line and one stock document on the first save. Later edits of the
// same row change no figure.
TEST_F(GoodsTest, InitialStockIsBookedOnceAndNotRebookedOnEdit) {
  auto id = save(bottles());
  auto g = get(id);
  auto red = skuOf(g, "红");
  auto b = balance(id, red);
  EXPECT_EQ(b.remain, 10000);  // 10 bottles in thousandths
  EXPECT_EQ(b.cost, 2500);     // 2.50 yuan in tenths of a fen
  EXPECT_EQ(count("stock_flow"), 1);
  // Only balance_after is checked; the other columns are selected but not asserted.
  auto flow = f.db.acquire()->queryOne("SELECT qty, balance_after, opt_type FROM stock_flow");
  EXPECT_EQ(flow->integer("balance_after"), 10000);
  // The document for initial stock is stored with state 1, stk_type 0 and a number starting with
  // KC.
  auto doc = f.db.acquire()->queryOne("SELECT state, stk_type, orders_no FROM stock_orders");
  EXPECT_EQ(doc->integer("state"), 1);
  EXPECT_EQ(doc->integer("stk_type"), 0);
  EXPECT_EQ(doc->text("orders_no").substr(0, 2), "KC");

  // Editing the initial stock later changes no figure; a warehouse without a record books.
  std::string second;
  // The list answer gives no id for the new warehouse, so it is found by its name.
  ok("stock/warehouse/save", {{"id", ""}, {"data", {{"name", "二号仓库"}, {"state", 1}}}});
  for (const auto& w : ok("stock/warehouse/list", json::object()))
    if (w["name"] == "二号仓库") second = w["_id"];
  // The red row already has a booked stock record, so changing it to 5 books nothing. The new blue
  // row in the second warehouse is booked: 4 × 1000 = 4000 thousandths.
  g["stock_datas"][0]["stock_num"] = 5;
  g["stock_datas"].push_back(
      {{"warehouse_id", second}, {"name", "蓝"}, {"stock_num", 4}, {"cost_price", 100}});
  save(g, id);
  EXPECT_EQ(balance(id, red).remain, 10000);
  EXPECT_EQ(balance(id, skuOf(g, "蓝"), second).remain, 4000);
  EXPECT_EQ(count("stock_flow"), 2);
  // The combination keeps its sku id across the edit.
  EXPECT_EQ(skuOf(get(id), "红"), red);
  // Saving the read-back record once more adds no ledger line.
  save(get(id), id);
  EXPECT_EQ(count("stock_flow"), 2);
}

// A member with "price" sees selling prices but no bid_price or cost_price, on the goods or on its
// rows.
TEST_F(GoodsTest, PriceRightsHideAndKeepPrices) {
  auto id = save(bottles());
  auto seen = get(id, clerkToken);  // holds "price" only
  EXPECT_EQ(seen["price"], 300);
  EXPECT_FALSE(seen.contains("bid_price"));
  EXPECT_FALSE(seen["sku_datas"][0].contains("bid_price"));
  EXPECT_FALSE(seen.contains("cost_price"));
  seen["sku_datas"][0]["price"] = 310;
  // The clerk's save carries no bid_price. The server keeps the stored 200 rather than clearing
  // it.
  ok("goods/index/saveGoods", {{"goodsId", id}, {"data", seen}}, clerkToken);
  auto after = get(id);
  EXPECT_EQ(after["sku_datas"][0]["price"], 310);
  EXPECT_EQ(after["sku_datas"][0]["bid_price"], 200);  // kept, though the clerk never saw it
  // Deleting needs a right the clerk lacks, so the dispatcher answers 403.
  EXPECT_EQ(call("goods/index/deleteGoods", {{"goodsId", id}}, clerkToken)["code"], 403);
}

// Both records are saved without stock so that the second one can be deleted; a goods with stock
// refuses deletion.
TEST_F(GoodsTest, KeywordSearchFindsNamesCodesBarcodesAndInitials) {
  auto data = bottles();
  data["stock_datas"] = json::array();
  data["sku_datas"][0]["code"] = "6901234567890";
  save(data);
  auto other = bottles();
  other["name"] = "雪碧";
  other["stock_datas"] = json::array();
  auto deleted = save(other);
  ok("goods/index/deleteGoods", {{"goodsId", deleted}});
  struct Case {
    const char* keyword;
    int64_t hits;
  };
  // "kkkl" is matched against the pinyin initials of 可口可乐, and case does not matter. "4567" is a
  // substring of the barcode 6901234567890. The deleted 雪碧 is no longer found. A quote, a percent
  // sign and "可 OR 乐" find nothing, so a keyword is matched as plain text, not as wildcard or
  // query syntax.
  for (const auto& c : std::vector<Case>{{"可口可乐", 1},
                                         {"可乐", 1},
                                         {"口", 1},
                                         {"kkkl", 1},
                                         {"KKKL", 1},
                                         {"SP000001", 1},
                                         {"4567", 1},
                                         {"雪碧", 0},
                                         {"芬达", 0},
                                         {"\"", 0},
                                         {"%", 0},
                                         {"可 OR 乐", 0}}) {
    auto page = ok("goods/index/listGoods", {{"keyword", c.keyword}, {"pageNo", 1}});
    EXPECT_EQ(page["total"], c.hits) << c.keyword;
    EXPECT_EQ(page["data"].size(), c.hits) << c.keyword;
  }
  // A page past the end still tells how many there are, so the pager can step back.
  auto beyond = ok("goods/index/listGoods", {{"keyword", "可乐"}, {"pageNo", 3}});
  EXPECT_EQ(beyond["total"], 1);
  EXPECT_TRUE(beyond["data"].empty());
}

// A scanned code finds an enabled, live goods by its own code or by a price row's barcode.
TEST_F(GoodsTest, GoodsByCodeFindsCodesAndBarcodesOfEnabledGoodsOnly) {
  // Three records: COLA with barcode 6901 on its blue row, a disabled goods with barcode 6902, and
  // a deleted goods with code GONE. Each has its stock cleared so it can be saved and deleted
  // freely.
  auto coded = bottles();
  coded["stock_datas"] = json::array();
  coded["code"] = "COLA";
  coded["sku_datas"][1]["code"] = "6901";
  auto cola = save(coded);
  auto off = bottles();
  off["stock_datas"] = json::array();
  off["name"] = "停售可乐";
  off["state"] = 0;
  off["sku_datas"][0]["code"] = "6902";
  save(off);
  auto gone = bottles();
  gone["stock_datas"] = json::array();
  gone["name"] = "已删可乐";
  gone["code"] = "GONE";
  ok("goods/index/deleteGoods", {{"goodsId", save(gone)}});
  struct Case {
    const char* code;
    std::string found;  // "" for none
  };
  // A miss, an empty code included, answers null data rather than an error.
  for (const auto& c : std::vector<Case>{
           {"COLA", cola}, {"6901", cola}, {"6902", ""}, {"GONE", ""}, {"", ""}, {"7777", ""}}) {
    auto answer = ok("goods/index/getGoodsByCode", {{"code", c.code}});
    if (c.found.empty())
      EXPECT_TRUE(answer.is_null()) << c.code;
    else
      EXPECT_EQ(answer.value("_id", ""), c.found) << c.code;
  }
}

// Keyword hits come page by page in the order of the whole list, each page with the number of
// all hits; the state filter narrows the hits too.
TEST_F(GoodsTest, KeywordHitsPageInListOrder) {
  // Five goods share the keyword and the fifth is disabled. The plain 可口可乐 record added after them
  // must not match.
  for (int i = 0; i < 5; ++i) {
    auto data = bottles();
    data["name"] = "甲乙饮料 " + std::to_string(i);
    data["state"] = i == 4 ? 0 : 1;
    data["stock_datas"] = json::array();
    save(data);
  }
  auto other = bottles();
  other["stock_datas"] = json::array();
  save(other);
  std::vector<std::string> whole;
  // pageSize 50 holds every record in one page, giving the whole list order that the paged hits
  // must follow.
  auto all = ok("goods/index/listGoods", {{"pageSize", 50}});
  for (const auto& r : all["data"])
    if (r["name"] != "可口可乐") whole.push_back(r["_id"]);
  std::vector<std::string> paged;
  // With a page size of 2, five hits give pages of 2, 2 and 1. Page 4 is past the end, yet it
  // still reports the total of 5.
  for (int pageNo = 1; pageNo <= 4; ++pageNo) {
    auto listed =
        ok("goods/index/listGoods", {{"keyword", "甲乙饮料"}, {"pageNo", pageNo}, {"pageSize", 2}});
    EXPECT_EQ(listed["total"], 5);
    EXPECT_EQ(listed["data"].size(), pageNo < 3 ? 2u : pageNo == 3 ? 1u : 0u);
    for (const auto& r : listed["data"]) paged.push_back(r["_id"]);
  }
  EXPECT_EQ(paged, whole);
  // With the state filter at 1 the disabled fifth goods drops out, leaving 4.
  EXPECT_EQ(ok("goods/index/listGoods", {{"keyword", "甲乙饮料"}, {"state", 1}})["total"], 4);
}

// listBrand answers all 12 rows even when asked for a page of 10. A sort list naming only some ids
// puts those first and keeps the rest in their former order.
TEST_F(GoodsTest, BrandsAnswerEveryRowAndReorderTheRestAfterTheGivenIds) {
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i)
    ok("goods/brand/saveBrand", {{"id", ""}, {"data", {{"name", "品牌" + std::to_string(i)}}}});
  auto rows = ok("goods/brand/listBrand", {{"pageNo", 1}, {"pageSize", 10}})["data"];
  ASSERT_EQ(rows.size(), 12u);
  for (const auto& r : rows) ids.push_back(r["_id"]);
  // The page moved the third row to the top but only knew of the first three.
  ok("goods/brand/sortBrand", {{"sortIds", {ids[2], ids[0], ids[1]}}});
  rows = ok("goods/brand/listBrand", json::object());
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r["_id"]);
  std::vector<std::string> expected = {ids[2], ids[0], ids[1]};
  expected.insert(expected.end(), ids.begin() + 3, ids.end());
  EXPECT_EQ(order, expected);
  // Sort values are renumbered from 10 in steps of one, so the twelfth row holds 21.
  EXPECT_EQ(rows[0]["sort"], 10);
  EXPECT_EQ(rows[11]["sort"], 21);
  EXPECT_EQ(call("goods/brand/saveBrand", {{"id", ""}, {"data", {{"name", "品牌1"}}}})["message"],
            "名称已存在：品牌1");
}

// Categories nest by pid. Moving a category under its own child is refused, and a category with
// children cannot be deleted.
TEST_F(GoodsTest, CategoriesFormATreeThatCannotLoop) {
  ok("goods/category/saveCategory", {{"id", ""}, {"data", {{"name", "饮料"}}}});
  auto top = ok("goods/category/listCategory", {{"tree", true}})[0]["_id"].get<std::string>();
  ok("goods/category/saveCategory", {{"id", ""}, {"data", {{"name", "碳酸"}, {"pid", top}}}});
  auto tree = ok("goods/category/listCategory", {{"tree", true}});
  ASSERT_EQ(tree[0]["children"].size(), 1u);
  auto child = tree[0]["children"][0]["_id"].get<std::string>();
  EXPECT_EQ(call("goods/category/saveCategory",
                 {{"id", top}, {"data", {{"name", "饮料"}, {"pid", child}}}})["message"],
            "上级分类不能是自己或下级分类");
  auto data = bottles();
  // The goods names both the parent and the child. Listing by the parent still counts it once.
  data["cids"] = {top, child};
  data["stock_datas"] = json::array();
  auto id = save(data);
  EXPECT_EQ(ok("goods/index/listGoods", {{"cid", top}})["total"], 1);  // covers the subtree
  // The rename moves the child under the same parent, which is allowed. The goods' cid_names then
  // show the new name.
  ok("goods/category/saveCategory", {{"id", child}, {"data", {{"name", "汽水"}, {"pid", top}}}});
  EXPECT_EQ(get(id)["cid_names"], json({"饮料", "汽水"}));  // names follow a rename
  EXPECT_EQ(call("goods/category/deleteCategory", {{"id", top}})["message"],
            "该分类下有子分类，不能删除");
}

TEST_F(GoodsTest, ImportReportsEveryBadRowAndWritesNothing) {
  // A row with no code or name continues the goods above it, adding a unit or a spec. Units such
  // as 箱(=12瓶) carry their conversion in the text.
  auto row = [](json fields) { return fields; };
  json sheet = {
      row({{"code", "SP0001"},
           {"name", "示例商品-多单位"},
           {"unit", "瓶"},
           {"price", 2.5},
           {"cate_name", "默认"},
           {"brand_name", "默认"},
           {"state", "启用"},
           {"barcode", "690001"},
           {"init_stock_num", 24},
           {"bid_price", 1.5}}),
      row({{"unit", "箱(=12瓶)"}, {"price", 28}}),
      row({{"code", "SP0002"},
           {"name", "示例商品-多规格多单位"},
           {"spec", "中号"},
           {"unit", "件"},
           {"price", 10}}),
      row({{"spec", "中号"}, {"unit", "箱(=20件)"}, {"price", 190}}),
      row({{"spec", "大号"}, {"unit", "件"}, {"price", 12}}),
      row({{"spec", "大号"}, {"unit", "箱(=20件)"}, {"price", 230}}),
      row({{"code", "SP0003"}, {"name", "示例商品-单单位"}, {"unit", "袋"}, {"price", 5}})};
  // Sheet rows are numbered from 3 for the first entry. SP0003 at index 6 is therefore row 9, and
  // the five appended entries are rows 10 to 14.
  auto bad = sheet;
  bad.push_back(row({{"name", "坏商品"}, {"unit", "盒"}, {"price", "abc"}}));      // row 10
  bad.push_back(row({{"name", "零换算"}, {"unit", "瓶"}}));                        // row 11
  bad.push_back(row({{"unit", "箱(=0瓶)"}}));                                      // row 12
  bad.push_back(row({{"name", "状态错"}, {"unit", "个"}, {"state", "也许"}}));     // row 13
  bad.push_back(row({{"code", "SP0003"}, {"name", "重复编号"}, {"unit", "个"}}));  // row 14
  auto answer = call("goods/index/importGoods", {{"data", bad}});
  auto message = answer["message"].get<std::string>();
  // Every bad row is reported in one message. Row 11 has no expected text of its own here.
  for (const char* expected : {"第10行：批发价格式错误", "第12行：换算数量不得小于等于0",
                               "第13行：状态不符合规则", "第14行：商品编号与第9行重复"})
    EXPECT_NE(message.find(expected), std::string::npos) << expected << " in " << message;
  // One bad row stops the whole import: no goods, brands or ledger lines are written.
  EXPECT_EQ(count("goods"), 0);
  EXPECT_EQ(count("goods_brand"), 0);
  EXPECT_EQ(count("stock_flow"), 0);

  // The good sheet makes 3 goods from its 7 rows.
  EXPECT_EQ(ok("goods/index/importGoods", {{"data", sheet}})["count"], 3);
  auto list = ok("goods/index/listGoods", {{"keyword", "示例商品"}, {"pageSize", 10}})["data"];
  ASSERT_EQ(list.size(), 3u);
  std::map<std::string, json> byCode;
  for (const auto& g : list) byCode[g["code"]] = g;
  auto multi = byCode["SP0002"];
  // Spec values keep sheet order. Two sizes times two units give 4 price rows.
  EXPECT_EQ(multi["spec_list"][0]["values"], json({"中号", "大号"}));
  EXPECT_EQ(multi["unit_desc"], "件 / 箱(=20件)");
  EXPECT_EQ(multi["sku_datas"].size(), 4u);
  auto first = byCode["SP0001"];
  // The sheet's 2.5 yuan is stored as 250 fen. The 1.5 yuan bid price becomes the cost price of
  // the 24 bottles of initial stock, 150.
  EXPECT_EQ(first["price"], 250);  // yuan in the sheet, fen on the wire
  EXPECT_EQ(first["sku_datas"][0]["code"], "690001");
  EXPECT_EQ(first["stock_num"], 24);
  EXPECT_EQ(first["cost_price"], 150);
  EXPECT_EQ(first["cid_names"], json({"默认"}));
}

// "导出全部商品" writes what the list shows, and a unit priced from the base unit gets rows of
// its own, so importing the sheet again keeps it.
TEST_F(GoodsTest, ExportFollowsTheListFilterAndKeepsUnitsPricedFromTheBase) {
  // A goods priced only per bottle, with a 12-bottle box unit, next to a disabled goods.
  save({{"name", "矿泉水"},
        {"unit", "瓶"},
        {"state", 1},
        {"unit_list", {{{"unit", "瓶"}, {"scale", 1}}, {{"unit", "箱"}, {"scale", 12}}}},
        {"sku_datas", {{{"unit", "瓶"}, {"price", 250}, {"bid_price", 150}}}}});
  save({{"name", "停用茶"},
        {"unit", "包"},
        {"state", 0},
        {"unit_list", {{{"unit", "包"}, {"scale", 1}}}},
        {"sku_datas", {{{"unit", "包"}, {"price", 100}}}}});
  // The file url is mapped to a stored file through the part after "/file/". An unknown file
  // yields "", which fails the find checks below.
  auto exported = [&](const json& query) {
    auto url = ok("goods/index/exportGoods", query)["fileUrl"].get<std::string>();
    auto path = f.services.files.locate(url.substr(url.find("/file/") + 6));
    return path ? fixture::xlsxText(path->string()) : "";
  };
  // Filtered to enabled goods, the export leaves out the disabled tea and adds a box row priced
  // from the bottle.
  auto enabled = exported({{"state", 1}, {"keyword", ""}, {"cid", ""}, {"origin", "pc"}});
  EXPECT_NE(enabled.find("矿泉水"), std::string::npos);
  EXPECT_EQ(enabled.find("停用茶"), std::string::npos);
  EXPECT_NE(enabled.find("箱(=12瓶)"), std::string::npos);
  EXPECT_NE(enabled.find("<v>30</v>"), std::string::npos);  // 2.50 yuan × 12
  EXPECT_NE(enabled.find("<v>18</v>"), std::string::npos);  // 1.50 yuan × 12
  // With an empty state and the keyword 停用, only the tea is exported.
  auto byKeyword = exported({{"state", ""}, {"keyword", "停用"}, {"origin", "pc"}});
  EXPECT_NE(byKeyword.find("停用茶"), std::string::npos);
  EXPECT_EQ(byKeyword.find("矿泉水"), std::string::npos);
}

// The built-in status dictionary comes first, with the values 1 and then 0, and cannot be deleted.
TEST_F(GoodsTest, DictionaryDataAlwaysCarriesStatus) {
  auto data = ok("system/dict/getDictData", json::object());
  ASSERT_EQ(data[0]["code"], "status");
  EXPECT_EQ(data[0]["children"][0]["value"], 1);
  EXPECT_EQ(data[0]["children"][1]["value"], 0);
  EXPECT_EQ(call("system/dict/deleteDict", {{"id", data[0]["_id"]}})["message"],
            "系统内置字典不能删除");
  // A dictionary code must be letters only, so "1a" is refused. An item value may hold letters,
  // digits and underscores, so "r-1" is refused.
  EXPECT_EQ(call("system/dict/saveDict",
                 {{"id", ""}, {"data", {{"name", "x"}, {"code", "1a"}}}})["message"],
            "格式不对！只能是英文");
  ok("system/dict/saveDict", {{"id", ""}, {"data", {{"name", "颜色"}, {"code", "color"}}}});
  EXPECT_EQ(call("system/dict/saveDictItem",
                 {{"id", ""},
                  {"data", {{"code", "color"}, {"name", "红"}, {"value", "r-1"}}}})["message"],
            "格式不对！只能包含英文数字下划线");
  ok("system/dict/saveDictItem",
     {{"id", ""}, {"data", {{"code", "color"}, {"name", "红"}, {"value", "red"}}}});
  // The new color dictionary follows status at index 1.
  EXPECT_EQ(ok("system/dict/getDictData", json::object())[1]["children"][0]["value"], "red");
  // The clerk lacks the dictionary right, so the save is refused with 403.
  EXPECT_EQ(call("system/dict/saveDict", {{"id", ""}, {"data", {{"name", "x"}, {"code", "ab"}}}},
                 clerkToken)["code"],
            403);
  // A company that never had its dictionaries seeded still answers the status choices.
  f.db.acquire()->execute("DELETE FROM dict WHERE code = 'status'");
  data = ok("system/dict/getDictData", json::object());
  EXPECT_EQ(data[0]["code"], "status");
  EXPECT_EQ(data[0]["children"][1]["value"], 0);
}

TEST_F(GoodsTest, WarehouseRulesAndLock) {
  // A warehouse name needs 3 to 10 characters, so one character is refused. The default
  // warehouse's name is already taken, and the default warehouse cannot be deleted.
  auto answer = call("stock/warehouse/save", {{"id", ""}, {"data", {{"name", "仓"}}}});
  EXPECT_EQ(answer["message"], "长度在 3 - 10个字符");
  EXPECT_EQ(call("stock/warehouse/save", {{"id", ""}, {"data", {{"name", "默认仓库"}}}})["message"],
            "仓库名称已存在");
  EXPECT_EQ(call("stock/warehouse/delete", {{"id", warehouse}})["message"], "默认仓库不能删除");
  // Locking twice and unlocking twice leave the warehouse as it was.
  for (bool locked : {true, true, false, false})
    ok("stock/warehouse/updateLock", {{"id", warehouse}, {"locked", locked}});
  // A repeated lock or unlock is harmless: after two of each the state is back to 1.
  EXPECT_EQ(ok("stock/warehouse/list", json::object())[0]["state"], 1);
  ok("stock/warehouse/updateLock", {{"id", warehouse}, {"locked", true}});
  // A state chosen while locked is what unlocking returns to.
  ok("stock/warehouse/save", {{"id", warehouse}, {"data", {{"name", "默认仓库"}, {"state", 0}}}});
  // While locked, the list reports state 2. The state saved during the lock, 0, is what unlocking
  // restores.
  EXPECT_EQ(ok("stock/warehouse/list", json::object())[0]["state"], 2);
  ok("stock/warehouse/updateLock", {{"id", warehouse}, {"locked", false}});
  EXPECT_EQ(ok("stock/warehouse/list", json::object())[0]["state"], 0);
}

// Members see, read and move stock only in the warehouses their rights name, as the
// catalogue's member form offers them.
TEST_F(GoodsTest, WarehouseRightsLimitListsReadsAndMovements) {
  // The cases below spell rights as "all-wh" and as "wh-" plus an id. These checks tie the
  // catalogue's member form to the company constants.
  const auto& offered = catalog::permission_catalogue().at("warehouse_rights");
  EXPECT_EQ(offered.at("all").at("code"), company::kAllWarehouses);
  EXPECT_EQ(offered.at("prefix"), company::kWarehousePrefix);
  ok("stock/warehouse/save", {{"id", ""}, {"data", {{"name", "二号仓库"}, {"state", 1}}}});
  std::string second;
  for (const auto& w : ok("stock/warehouse/list", json::object()))
    if (w["name"] == "二号仓库") second = w["_id"];
  auto stocked = bottles();
  // The goods holds 10 red bottles in the default warehouse and 4 blue ones in the second, 14 in
  // all.
  stocked["stock_datas"].push_back(
      {{"warehouse_id", second}, {"name", "蓝"}, {"stock_num", 4}, {"cost_price", 100}});
  auto goodsId = save(stocked);

  // Each member gets the given warehouse rights plus goods editing, warehouse creation and all
  // prices. That way only the warehouse rights differ between cases.
  auto memberToken = [&](const std::string& login, std::vector<std::string> rights) {
    auto conn = f.db.acquire();
    auto user = accounts::createUser(*conn, {login, "", "", login}, f.clock.now);
    rights.insert(rights.end(), {"goods-edit", "stock-warehouse-create", "all-price"});
    company::addMember(*conn, {shop, user, login, "", {}, rights}, f.clock.now);
    return f.services.sessions.issue(*conn, user).token;
  };
  struct Case {
    const char* who;
    std::vector<std::string> rights;
    std::vector<std::string> listed;  // warehouse names
    double stock;                     // stock_num of the goods, base units
    bool defaultAllowed;
  };
  const std::vector<Case> cases = {
      {"all-wh", {"all-wh"}, {"默认仓库", "二号仓库"}, 14, true},
      {"second only", {"wh-" + second}, {"二号仓库"}, 4, false},
      {"none", {}, {}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    // The login is made unique from the case's index: m-0, m-1 and m-2.
    auto token = memberToken(std::string("m-") + std::to_string(&c - cases.data()), c.rights);
    std::vector<std::string> names;
    for (const auto& w : ok("stock/warehouse/list", json::object(), token))
      names.push_back(w["name"].get<std::string>());
    EXPECT_EQ(names, c.listed);
    EXPECT_EQ(ok("stock/warehouse/list", {{"pageNo", 1}}, token)["total"], c.listed.size());
    auto seen = get(goodsId, token);
    // stock_num sums only the warehouses the member may see: 10 + 4 = 14 for all-wh, 4 for the
    // second only, and 0 for none.
    EXPECT_EQ(seen["stock_num"], c.stock);
    for (const auto& row : seen["stock_datas"])
      EXPECT_TRUE(c.defaultAllowed || row["warehouse_id"] != warehouse);
    // Without a right to the default warehouse, three calls are refused with the same message:
    // reading the goods' stock there, unlocking it, and creating goods with initial stock there.
    const std::string refusal = c.defaultAllowed ? "" : "无该仓库权限";
    auto message = [](const json& answer) { return answer["message"].get<std::string>(); };
    EXPECT_EQ(message(call("goods/index/getGoods",
                           {{"goodsId", goodsId}, {"warehouseId", warehouse}}, token)),
              refusal);
    EXPECT_EQ(
        message(call("stock/warehouse/updateLock", {{"id", warehouse}, {"locked", false}}, token)),
        refusal);
    auto fresh = bottles();
    fresh["name"] = std::string("新品") + c.who;
    // For the all-wh member this create succeeds and books the 10 red bottles, which is the third
    // ledger line.
    EXPECT_EQ(message(call("goods/index/saveGoods", {{"goodsId", ""}, {"data", fresh}}, token)),
              refusal);
    // An edit keeps the stock rows of warehouses the member never saw.
    if (!c.defaultAllowed) {
      // seen lacks the default warehouse's row, yet the saved goods keeps both stock rows.
      ok("goods/index/saveGoods", {{"goodsId", goodsId}, {"data", seen}}, token);
      EXPECT_EQ(get(goodsId)["stock_datas"].size(), 2u);
    }
  }
  EXPECT_EQ(count("stock_flow"), 3);  // the two rows of the first save, and the all-wh member's
}

// A create repeated within ten minutes answers the first answer: by the client's key when it
// sends one, else by the same data. A refused first call leaves no key behind.
TEST_F(GoodsTest, CreatesRunOnceWithinTheirWindow) {
  // The envelope is built by hand so that an idempotency key can be set. The answer is turned into
  // the new id, or into "refused: " plus the message.
  auto create = [&](const json& goods, const std::string& key = "") {
    actions::Envelope env;
    env.action = "goods/index/saveGoods";
    env.data = {{"goodsId", ""}, {"data", goods}};
    env.companyId = shop;
    env.token = ownerToken;
    env.idempotencyKey = key;
    env.baseUrl = "http://127.0.0.1:5180";
    auto answer = dispatcher.callFunction(table, env).body;
    return answer["code"] == 0 ? answer["data"].get<std::string>()
                               : "refused: " + answer["message"].get<std::string>();
  };
  auto named = [&](const std::string& name) {
    auto goods = bottles();
    goods["name"] = name;
    return goods;
  };
  // The same data within the window answers the first id. Its 10 bottles are booked once, not
  // twice.
  auto first = create(named("甲"));
  EXPECT_EQ(create(named("甲")), first);
  EXPECT_EQ(balance(first, skuOf(get(first), "红")).remain, 10000);  // booked once
  EXPECT_NE(create(named("乙")), first);
  auto keyed = create(named("丙"), "key-1");
  EXPECT_EQ(create(named("丁"), "key-1"), keyed);  // the key decides, not the data
  EXPECT_NE(create(named("丙"), "key-2"), keyed);
  // Worked: 甲, 乙, 丙 under key-1 and 丙 under key-2 make 4 goods. 丁 reused key-1, so it made none.
  EXPECT_EQ(count("goods"), 4);

  auto clash = named("戊");
  // SP000001 is the code issued to the first goods, 甲. The clash is refused.
  clash["code"] = "SP000001";
  EXPECT_EQ(create(clash), "refused: 商品编号已存在：SP000001");
  auto holder = get(first);
  holder["code"] = "Z9";
  save(holder, first);
  // After 甲 gives up the code, the identical request creates, so the refused call left no stored
  // answer.
  EXPECT_EQ(create(clash).rfind("refused", 0), std::string::npos);
  // The clock is moved just past the window, so the same data counts as a new create.
  f.clock.now += actions::kIdempotencyWindowMs + 1;
  EXPECT_NE(create(named("甲")), first);  // past the window it is a new create
}

// Repeats sent at once create one record; each answer names it.
TEST_F(GoodsTest, ConcurrentRepeatsOfACreateMakeOneRecord) {
  auto goods = bottles();
  // Stock is cleared so that only the goods record is in play. Each thread writes its own element
  // of answers, whose size never changes while the threads run.
  goods["stock_datas"] = json::array();
  std::vector<json> answers(4);
  std::vector<std::thread> threads;
  for (auto& answer : answers)
    threads.emplace_back([&] {
      answer = area.call("goods/index/saveGoods", {{"goodsId", ""}, {"data", goods}});
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(count("goods"), 1);
  for (const auto& answer : answers) EXPECT_EQ(answer, answers[0]);
  EXPECT_EQ(answers[0]["code"], 0);
}

TEST_F(GoodsTest, ALockedWarehouseRefusesInitialStock) {
  ok("stock/warehouse/updateLock", {{"id", warehouse}, {"locked", true}});
  // The save fails as a whole: neither the goods nor its stock is written.
  auto answer = call("goods/index/saveGoods", {{"goodsId", ""}, {"data", bottles()}});
  EXPECT_EQ(answer["message"], "仓库【默认仓库】盘点锁定中，暂停出入库");
  EXPECT_EQ(count("goods"), 0);
  EXPECT_EQ(count("stock"), 0);
}

// The engine as a table: each step posts one line and checks balance, cost and the ledger.
TEST_F(GoodsTest, StockEngineBooksBalanceCostAndLedger) {
  // The goods is saved without initial stock, so every ledger line comes from the steps below.
  auto goodsId = save([&] {
    auto d = bottles();
    d["stock_datas"] = json::array();
    return d;
  }());
  struct Step {
    int stkType;
    int64_t qty, scale, price;  // thousandths, thousandths, tenths of a fen per line unit
    int64_t remain, cost, flowAmount;
    bool locked = false;
  };
  // Worked average for step 2: (10 × 2500 + 36000) / 22 = 2772.7, stored as 2773. Outflows are
  // valued at that average: 5 × 2773 = 13865 and 20 × 2773 = 55460. From −3 bottles, an inflow of
  // 4 leaves 1 bottle at the new price 1000.
  const std::vector<Step> steps = {
      {2, 10000, 1000, 2500, 10000, 2500, 25000},   // in 10 瓶 @ 2.50
      {2, 1000, 12000, 36000, 22000, 2773, 36000},  // in 1 箱 (12 瓶) @ 36.00 → average
      {-1, 5000, 1000, 0, 17000, 2773, -13865},     // out 5 瓶 at the average cost
      {-1, 20000, 1000, 0, -3000, 2773, -55460},    // below zero is allowed by default
      {2, 4000, 1000, 1000, 1000, 1000, 4000},      // from below zero: the new price
      {-1, 1000, 1000, 0, 1000, 1000, 4000, true},  // a locked warehouse refuses
  };
  auto conn = f.db.acquire();
  int64_t flows = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    // The lock is set on every step, so only the last step runs against a locked warehouse.
    stock::setLock(*conn, shop, warehouse, s.locked, f.clock.now);
    stock::Document doc;
    doc.companyId = shop;
    doc.stkType = s.stkType;
    doc.warehouseId = warehouse;
    // A line carries no scale. The unit name alone makes the engine convert 1 箱 into 12000
    // thousandths through the goods' unit list.
    doc.lines.push_back({.goodsId = goodsId,
                         .goodsName = "可口可乐",
                         .unit = s.scale == 12000 ? "箱" : "瓶",
                         .qty = s.qty,
                         .price = s.price});
    try {
      // post runs inside a write transaction, and only the locked step is expected to throw.
      store::inTransaction(*conn, store::Connection::TxMode::Write,
                           [&] { stock::post(*conn, doc, f.clock.now); });
      EXPECT_FALSE(s.locked) << "step " << i;
      ++flows;
    } catch (const BizError& e) {
      EXPECT_TRUE(s.locked) << "step " << i << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), "仓库【默认仓库】盘点锁定中，暂停出入库");
    }
    // Lines carry no sku, so the balance is read under the empty sku id.
    auto b = stock::balanceOf(*conn, shop, goodsId, "", warehouse);
    EXPECT_EQ(b.remain, s.remain) << "step " << i;
    EXPECT_EQ(b.cost, s.cost) << "step " << i;
    // After the refused step, the last ledger line is still step 5's. That is why step 6 repeats
    // its figures, and why n stays at 5.
    auto last = conn->queryOne(
        "SELECT n, balance_after, cost_amount FROM stock_flow ORDER BY n DESC LIMIT 1");
    EXPECT_EQ(last->integer("n"), flows);
    EXPECT_EQ(last->integer("balance_after"), s.remain) << "step " << i;
    EXPECT_EQ(last->integer("cost_amount"), s.flowAmount) << "step " << i;
  }
  // The balance is the sum of the ledger.
  EXPECT_EQ(conn->queryOne("SELECT SUM(qty) AS q FROM stock_flow")->integer("q"), 1000);
}

}  // namespace
