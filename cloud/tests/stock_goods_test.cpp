// The stock pages' reads and corrections: the overview by goods and by SKU, the spread over
// warehouses and SKUs, the movement ledger, the export, and the warning lists and settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "fixture.h"
#include "goods/goods_actions.h"
#include "shop_suite.h"
#include "stock/stock_actions.h"
#include "stock/stock_engine.h"
#include "stock/warehouses.h"
#include "store/database.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Fixture for the stock area's reads and corrections. Each test gets a fresh shop whose owner
// makes every call unless a token is passed. `main` holds the default warehouse and `second` a
// warehouse created in SetUp, so movements can be split across two warehouses.
class StockGoodsTest : public fixture::ShopSuite {
 protected:
  std::string main, second;

  // Order matters: both action tables must be registered before any `ok` call goes through the
  // dispatcher, and `openShop` must run before the warehouse lookup, since `shop` is empty until
  // it does.
  void SetUp() override {
    goods::registerGoodsActions(table);
    stock::registerStockActions(table);
    openShop();
    // The dereference presumes that seeding the new company created a default warehouse; the
    // spread test expects it to be named 默认仓库.
    main = *stock::defaultWarehouseId(*f.db.acquire(), shop);
    // An empty id makes the save create a new warehouse, not update one. The new id is then found
    // by name in the list.
    ok("stock/warehouse/save", {{"id", ""}, {"data", {{"name", "二号仓库"}}}});
    // If no listed warehouse carries the name, `second` stays empty, and later moves into it would
    // name no warehouse.
    for (const auto& w : ok("stock/warehouse/list", json::object()))
      if (w["name"] == "二号仓库") second = w["_id"];
  }
  // The login doubles as the member's display name, and the member id is not asked for.
  std::string memberToken(const std::string& login, const std::vector<std::string>& rights) {
    return member(login, login, rights);
  }

  // 瓶 with 箱(=12瓶) at 10.00 a 瓶; `specs` adds colours 红/蓝 (蓝 at 12.00).
  std::string newGoods(const std::string& name, bool specs = false, const std::string& cid = "") {
    // The shared clock moves 1000 forward before each save, so two goods saved back to back never
    // share a timestamp.
    f.clock.now += 1000;
    // Prices are in fen and scales count base units: 1000 is 10.00 a 瓶, and one 箱 is 12 瓶. The
    // export test's 2箱3瓶 comes from this scale.
    json data = {{"name", name},
                 {"unit", "瓶"},
                 {"unit_list", {{{"unit", "瓶"}, {"scale", 1}}, {{"unit", "箱"}, {"scale", 12}}}},
                 {"sku_datas", {{{"unit", "瓶"}, {"price", 1000}}}}};
    // The category list is only sent when a category is given, so uncategorised goods carry no
    // `cids` key at all.
    if (!cid.empty()) data["cids"] = {cid};
    // With specs, `sku_datas` is replaced by one row per colour. `sku_diff_price` lets 蓝 keep its
    // own 1200, which the overview's sales amount of 3 × 1000 + 2 × 1200 relies on.
    if (specs) {
      data["spec_list"] = {{{"name", "颜色"}, {"code", "color"}, {"values", {"红", "蓝"}}}};
      data["sku_diff_price"] = true;
      data["sku_datas"] = {{{"skus", {"红"}}, {"unit", "瓶"}, {"price", 1000}},
                           {{"skus", {"蓝"}}, {"unit", "瓶"}, {"price", 1200}}};
    }
    // The answer of a save with an empty `goodsId` is taken as the new goods' id.
    return ok("goods/index/saveGoods", {{"goodsId", ""}, {"data", data}, {"version", "v2"}});
  }
  // Finds a SKU id by its name in the goods' saved `sku_datas`. It returns "" when no row matches;
  // for plain goods, the tests pass "" directly.
  std::string skuOf(const std::string& goodsId, const std::string& name) {
    auto goods = ok("goods/index/getGoods", {{"goodsId", goodsId}});
    for (const auto& row : goods["sku_datas"])
      if (row["name"] == name) return row["sku_id"];
    return "";
  }
  // Books `qty` base units (negative: out) at `price` fen a base unit through the engine.
  void move(const std::string& goodsId, const std::string& skuId, const std::string& wh, double qty,
            double price = 0) {
    // Each movement gets its own later timestamp, which gives the ledger a definite newest-first
    // order.
    f.clock.now += 1000;
    stock::Document doc;
    doc.companyId = shop;
    // The sign of `qty` picks the document type: 9 books stock in and -9 books it out. A zero
    // quantity counts as in.
    doc.stkType = qty >= 0 ? 9 : -9;
    doc.warehouseId = wh;
    doc.state = 1;
    stock::MoveLine line;
    line.goodsId = goodsId;
    line.skuId = skuId;
    line.goodsName = "g";
    line.unit = "瓶";
    // The engine counts thousandths of a base unit and carries the direction in `stkType`, so only
    // the magnitude is stored: 24 becomes 24000, and -2 becomes 2000 on a -9 document.
    line.qty = static_cast<int64_t>(std::llround(std::abs(qty) * 1000));
    // The price is scaled by ten: a cost of 200 fen a 瓶 is handed to the engine as 2000.
    line.price = static_cast<int64_t>(std::llround(price * 10));
    doc.lines.push_back(line);
    auto conn = f.db.acquire();
    // The document is posted inside a write transaction on one connection, bypassing the actions
    // and their rights checks.
    store::inTransaction(*conn, store::Connection::TxMode::Write,
                         [&] { stock::post(*conn, doc, f.clock.now); });
  }
  // Returns the first row whose `key` equals `value`, or nullptr. The pointer is into `rows`, so
  // it is only valid while that json lives; callers either assert it or rely on the row being
  // present.
  static const json* rowOf(const json& rows, const std::string& key, const json& value) {
    for (const auto& r : rows)
      if (r[key] == value) return &r;
    return nullptr;
  }
};

TEST_F(StockGoodsTest, OverviewSumsWarehousesValuesAndUnfoldsSkus) {
  auto cola = newGoods("可乐");
  auto shirt = newGoods("衬衫", true);
  auto idle = newGoods("闲置");
  move(cola, "", main, 24, 200);    // 24 瓶 at 2.00
  move(cola, "", second, 12, 400);  // 12 瓶 at 4.00
  auto red = skuOf(shirt, "红"), blue = skuOf(shirt, "蓝");
  move(shirt, red, main, 3, 500);
  move(shirt, blue, main, 2, 600);
  // Disabling the goods with raw SQL is what makes the overview below count 2 goods, not 3.
  f.db.acquire()->execute("UPDATE goods SET state = 0 WHERE company_id = ? AND _id = ?",
                          {shop, idle});

  auto byGoods = ok("stock/goods/listGoods", {{"pageNo", 1}, {"pageSize", 10}, {"origin", "pc"}});
  EXPECT_EQ(byGoods["total"], 2);  // the disabled goods is left out
  const auto* c = rowOf(byGoods["data"], "_id", cola);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["stock_num"], 36);
  // The cost amount is the sum of the per-warehouse costs. The price divides it by the quantity
  // and keeps one decimal: 9600 ÷ 36 = 266.67, shown as 266.7.
  EXPECT_EQ((*c)["cost_amount"], 9600);    // 24 × 200 + 12 × 400
  EXPECT_EQ((*c)["cost_price"], 266.7);    // 9600 ÷ 36
  EXPECT_EQ((*c)["sales_amount"], 36000);  // 36 × 1000
  // The profit is the sales amount less the cost: 36000 − 9600 = 26400.
  EXPECT_EQ((*c)["profit_amount"], 26400);
  const auto* s = rowOf(byGoods["data"], "_id", shirt);
  EXPECT_EQ((*s)["sales_amount"], 3 * 1000 + 2 * 1200);  // each colour at its own price

  // One warehouse only; a goods without stock in it shows zeros at the goods' cost.
  auto inSecond = ok("stock/goods/listGoods", {{"warehouseId", second}, {"keyword", ""}});
  EXPECT_EQ((*rowOf(inSecond["data"], "_id", cola))["stock_num"], 12);
  EXPECT_EQ((*rowOf(inSecond["data"], "_id", shirt))["stock_num"], 0);
  EXPECT_EQ((*rowOf(inSecond["data"], "_id", shirt))["cost_amount"], 0);

  // By SKU: the plain goods is one row, the shirt one row per colour; pages cut that list.
  auto bySku = ok("stock/goods/listGoodsSkus", {{"pageNo", 1}, {"pageSize", 2}});
  // The total counts SKU rows: one for 可乐 and two for the shirt's colours. The disabled 闲置 stays
  // out here too.
  EXPECT_EQ(bySku["total"], 3);
  ASSERT_EQ(bySku["data"].size(), 2u);
  auto second_page = ok("stock/goods/listGoodsSkus", {{"pageNo", 2}, {"pageSize", 2}});
  ASSERT_EQ(second_page["data"].size(), 1u);
  // Joining page 1 (two rows) with page 2 (one row) gives all three rows, so 蓝 can be looked up
  // wherever it fell.
  json all = bySku["data"];
  all.push_back(second_page["data"][0]);
  const auto* blueRow = rowOf(all, "sku_id", blue);
  ASSERT_TRUE(blueRow);
  EXPECT_EQ((*blueRow)["sku_name"], "蓝");
  EXPECT_EQ((*blueRow)["stock_num"], 2);
  EXPECT_EQ((*blueRow)["spec_list"][0]["values"], json::array({"蓝"}));
  // The cost amount is 2 × 600 = 1200, from 蓝's own movement only.
  EXPECT_EQ((*blueRow)["cost_amount"], 1200);
  // Any page size cuts the same list, also between the combinations of one goods.
  auto keys = [](const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(r["_id"].get<std::string>() + "|" + r["sku_id"].get<std::string>());
    return out;
  };
  auto whole = keys(ok("stock/goods/listGoodsSkus", {{"pageNo", 1}, {"pageSize", 10}})["data"]);
  EXPECT_EQ(whole.size(), 3u);
  // With page sizes 1 and 2, pages 1 to 4 reach past the end. The joined result equals the full
  // list only if the order is stable across calls, pages past the end are empty, and no page
  // repeats or skips a colour of the shirt.
  for (int size : {1, 2}) {
    std::vector<std::string> joined;
    for (int no = 1; no <= 4; ++no) {
      auto page = ok("stock/goods/listGoodsSkus", {{"pageNo", no}, {"pageSize", size}});
      EXPECT_EQ(page["total"], 3);
      for (auto& k : keys(page["data"])) joined.push_back(k);
    }
    EXPECT_EQ(joined, whole) << "page size " << size;
  }
  // The goods page asks for one goods and one SKU.
  auto one = ok("stock/goods/listGoodsSkus", {{"goodsId", shirt}, {"goodsSkuId", red}});
  ASSERT_EQ(one["data"].size(), 1u);
  EXPECT_EQ(one["data"][0]["stock_num"], 3);
}

TEST_F(StockGoodsTest, KeywordAndCategoryWithItsSubCategoriesFilterTheOverview) {
  // The category id is not taken from the save's answer; it is found by name in the list. 果汁 is
  // then saved with `pid` pointing at 饮料, making it a sub-category.
  ok("goods/category/saveCategory", {{"id", ""}, {"data", {{"name", "饮料"}}}});
  std::string drinks, juice;
  for (const auto& c : ok("goods/category/listCategory", json::object()))
    if (c["name"] == "饮料") drinks = c["_id"];
  ok("goods/category/saveCategory", {{"id", ""}, {"data", {{"name", "果汁"}, {"pid", drinks}}}});
  for (const auto& c : ok("goods/category/listCategory", json::object()))
    if (c["name"] == "果汁") juice = c["_id"];
  auto orange = newGoods("橙汁", false, juice);
  newGoods("毛巾");
  struct Case {
    json query;
    std::vector<std::string> names;
  };
  // Each case lists the expected names in result order. Filtering by 饮料 must reach 橙汁 through its
  // sub-category 果汁. Two filters together must both hold, so 饮料 with the keyword 毛 matches
  // nothing.
  const std::vector<Case> cases = {
      {{{"cid", drinks}}, {"橙汁"}},
      {{{"keyword", "毛"}}, {"毛巾"}},
      {{{"keyword", "cz"}}, {"橙汁"}},  // pinyin initials
      {{{"cid", drinks}, {"keyword", "毛"}}, {}},
  };
  for (const auto& c : cases) {
    auto rows = ok("stock/goods/listGoods", c.query)["data"];
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r["name"]);
    EXPECT_EQ(names, c.names) << c.query.dump();
  }
  // The orange juice's id is only checked to be non-empty; the cases find the goods by name.
  EXPECT_FALSE(orange.empty());
}

TEST_F(StockGoodsTest, SpreadPerWarehouseAndPerSkuWithMissingAndExpiredSkus) {
  auto shirt = newGoods("衬衫", true);
  auto red = skuOf(shirt, "红"), blue = skuOf(shirt, "蓝");
  // 红 goes only to `main` and 蓝 only to `second`, so the spread has one row per warehouse.
  move(shirt, red, main, 10, 200);
  move(shirt, blue, second, 4, 300);
  auto spread = ok("stock/goods/getGoodsStockData", {{"goodsId", shirt}, {"goodsSkuId", ""}});
  ASSERT_EQ(spread.size(), 2u);
  EXPECT_EQ(spread[0]["warehouse_name"], "默认仓库");  // the default warehouse first
  EXPECT_EQ(spread[0]["stock_num"], 10);
  // With nothing held, the remaining count equals the quantity. The cost amount is 10 × 200 =
  // 2000.
  EXPECT_EQ(spread[0]["remain_count"], 10);
  EXPECT_EQ(spread[0]["holding_count"], 0);
  EXPECT_EQ(spread[0]["cost_amount"], 2000);
  EXPECT_EQ(spread[1]["stock_num"], 4);
  auto onlyBlue = ok("stock/goods/getGoodsStockData", {{"goodsId", shirt}, {"goodsSkuId", blue}});
  ASSERT_EQ(onlyBlue.size(), 1u);
  EXPECT_EQ(onlyBlue[0]["warehouse_id"], second);

  // 蓝 is dropped from the goods: its record in the second warehouse is marked as expired, and
  // with every SKU asked for, the current 红 without a record there appears empty.
  ok("goods/index/saveGoods",
     {{"goodsId", shirt},
      {"version", "v2"},
      {"data",
       {{"name", "衬衫"},
        {"unit", "瓶"},
        {"unit_list", {{{"unit", "瓶"}, {"scale", 1}}}},
        {"spec_list", {{{"name", "颜色"}, {"code", "color"}, {"values", {"红"}}}}},
        {"sku_datas", {{{"unit", "瓶"}, {"price", 1000}}}}}}});
  auto skus = ok("stock/goods/getGoodsSkuStockData",
                 {{"goodsId", shirt}, {"warehouseId", second}, {"allSku", true}});
  // The expired 蓝 record comes first, then 红 as a placeholder row. The placeholder has an empty
  // `stock_id`, which the adjustment test sends back as a new record.
  ASSERT_EQ(skus.size(), 2u);
  EXPECT_EQ(skus[0]["sku_id"], blue);
  EXPECT_EQ(skus[0]["expire"], true);
  EXPECT_EQ(skus[0]["remain_count"], 4);
  EXPECT_EQ(skus[1]["sku_id"], red);
  EXPECT_EQ(skus[1]["stock_id"], "");
  EXPECT_EQ(skus[1]["sku_name"], "红");
  EXPECT_EQ(skus[1]["expire"], false);
  // Without `allSku`, only the records that exist are listed, here 蓝's expired one.
  EXPECT_EQ(ok("stock/goods/getGoodsSkuStockData",
               {{"goodsId", shirt}, {"warehouseId", second}, {"allSku", false}})
                .size(),
            1u);

  auto detail = ok("stock/goods/getGoodsDetail", {{"goodsId", shirt}, {"goodsSkuId", red}});
  EXPECT_EQ(detail["sku_name"], "红");
  EXPECT_EQ(detail["stock_warning_enable"], false);
  // An unknown goods id is refused with an error message, not an empty answer.
  EXPECT_EQ(call("stock/goods/getGoodsDetail", {{"goodsId", "nope"}})["message"], "未找到商品信息");
}

TEST_F(StockGoodsTest, LedgerIsPagedNewestFirstWithTheBalanceAfterEachMovement) {
  auto cola = newGoods("可乐");
  // Odd i books 3 in and even i books 1 out: six ins and five outs in `main`, for a balance of 18
  // − 5 = 13 after the last.
  for (int i = 1; i <= 11; ++i) move(cola, "", main, i % 2 ? 3 : -1, 100);
  // This movement is in `second`, so it only shows when no warehouse filter is given.
  move(cola, "", second, 5, 100);
  auto first = ok("stock/goods/listGoodsStream", {{"goodsId", cola},
                                                  {"goodsSkuId", ""},
                                                  {"stockType", ""},
                                                  {"warehouseId", main},
                                                  {"pageNo", 1},
                                                  {"pageSize", 10}});
  EXPECT_EQ(first["total"], 11);  // every movement is reachable, not only the newest ten
  ASSERT_EQ(first["data"].size(), 10u);
  const auto& newest = first["data"][0];
  EXPECT_EQ(newest["opt_type"], 9);
  EXPECT_EQ(newest["goods_cnt"], 3);
  // The newest movement is i = 11, +3, and it leaves the balance of 13. The one before it, i = 10,
  // −1, leaves 13 − 3 = 10.
  EXPECT_EQ(newest["diff_cnt"], 6 * 3 - 5);
  // An outgoing movement shows a negative count, even though `move` stored a positive quantity on
  // a -9 document.
  EXPECT_EQ(first["data"][1]["goods_cnt"], -1);
  EXPECT_EQ(first["data"][1]["diff_cnt"], 6 * 3 - 5 - 3);
  EXPECT_EQ(newest["warehouse_name"], "默认仓库");
  EXPECT_FALSE(newest["orders_no"].get<std::string>().empty());
  EXPECT_FALSE(newest.contains("rel_extend"));  // a hand-made document has no party
  auto last = ok("stock/goods/listGoodsStream",
                 {{"goodsId", cola}, {"warehouseId", main}, {"pageNo", 2}, {"pageSize", 10}});
  ASSERT_EQ(last["data"].size(), 1u);
  // The single row on page 2 is the oldest movement, i = 1, after which the balance was 3.
  EXPECT_EQ(last["data"][0]["diff_cnt"], 3);
  // Filtering by type -9 keeps the five outs. The unfiltered count of 12 adds `second`'s movement.
  auto outs = ok("stock/goods/listGoodsStream", {{"goodsId", cola}, {"stockType", -9}});
  EXPECT_EQ(outs["total"], 5);
  EXPECT_EQ(ok("stock/goods/listGoodsStream", {{"goodsId", cola}})["total"], 12);
}

TEST_F(StockGoodsTest, RightsLimitWhoReadsWhichWarehouseAndSeesCosts) {
  auto cola = newGoods("可乐");
  move(cola, "", main, 5, 200);
  move(cola, "", second, 7, 200);
  auto none = memberToken("none", {"goods-query"});
  auto seesSecond = memberToken("second", {"stock-query", "wh-" + second});
  auto costs = memberToken("costs", {"stock-query", "all-wh", "cost-price"});
  // A member with only `goods-query` is refused with code 403 by every read and write listed,
  // including the warning update.
  for (const char* action :
       {"stock/goods/listGoods", "stock/goods/listGoodsSkus", "stock/goods/getGoodsStockData",
        "stock/goods/listGoodsStream", "stock/goods/exportGoods", "stock/warning/listGoodsWarn",
        "stock/warning/updateGoodsWarn"})
    EXPECT_EQ(call(action, {{"goodsId", cola}}, none)["code"], 403) << action;

  // This member's rights name only `second`, so the overview counts its 7 and not `main`'s 5.
  // Without `cost-price`, the cost fields are dropped from the row while the sales amount stays.
  auto row = ok("stock/goods/listGoods", json::object(), seesSecond)["data"][0];
  EXPECT_EQ(row["stock_num"], 7);  // only the permitted warehouse counts
  EXPECT_FALSE(row.contains("cost_price"));
  EXPECT_FALSE(row.contains("cost_amount"));
  EXPECT_FALSE(row.contains("profit_amount"));
  EXPECT_TRUE(row.contains("sales_amount"));
  auto spread = ok("stock/goods/getGoodsStockData", {{"goodsId", cola}}, seesSecond);
  ASSERT_EQ(spread.size(), 1u);
  EXPECT_EQ(spread[0]["warehouse_id"], second);
  EXPECT_EQ(ok("stock/goods/listGoodsStream", {{"goodsId", cola}}, seesSecond)["total"], 1);
  // Naming a warehouse outside the member's rights is refused with an error, not answered with an
  // empty list.
  EXPECT_EQ(call("stock/goods/listGoods", {{"warehouseId", main}}, seesSecond)["message"],
            "无该仓库权限");
  // Holding `all-wh` and `cost-price` shows the cost of both warehouses: 12 × 200 = 2400.
  EXPECT_EQ(ok("stock/goods/listGoods", json::object(), costs)["data"][0]["cost_amount"], 2400);
}

TEST_F(StockGoodsTest, ExportWritesTheOverviewRowsInYuanAndMixedUnits) {
  auto cola = newGoods("可乐");
  auto tea = newGoods("绿茶");
  move(cola, "", main, 27, 200);
  move(tea, "", main, 1, 100);
  // `ids` restricts the export to the ticked goods, so 绿茶 should not appear.
  auto answer = ok("stock/goods/exportGoods", {{"ids", {cola}}, {"keyword", ""}});
  EXPECT_EQ(answer["fileName"], "库存数据.xlsx");
  auto url = answer["fileUrl"].get<std::string>();
  auto at = url.find("/file/");
  ASSERT_NE(at, std::string::npos);
  // The file key is the part of the URL after "/file/"; the file service maps it back to a path on
  // disk.
  auto path = f.services.files.locate(url.substr(at + 6));
  ASSERT_TRUE(path);
  std::string text;
  // An xlsx is a zip. Text cells may sit in the shared-strings part and numbers in the sheet part,
  // so both parts are piped through the `unzip` tool and joined into one string before searching.
  // This needs `unzip` on the PATH.
  for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
    auto* pipe = popen(("unzip -p '" + path->string() + "' " + part).c_str(), "r");
    ASSERT_TRUE(pipe);
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
    pclose(pipe);
  }
  EXPECT_NE(text.find("可乐"), std::string::npos);
  // 27 瓶 at 12 瓶 a 箱 is written in mixed units as 2箱3瓶.
  EXPECT_NE(text.find("2箱3瓶"), std::string::npos);
  EXPECT_NE(text.find("<v>54</v>"), std::string::npos);   // 27 × 2.00 yuan at cost
  EXPECT_NE(text.find("<v>270</v>"), std::string::npos);  // 27 × 10.00 yuan expected sales
  EXPECT_EQ(text.find("绿茶"), std::string::npos);        // only the ticked goods
}

TEST_F(StockGoodsTest, ThresholdAndNegativeListsFollowTheWarningSettings) {
  auto low = newGoods("低库存");
  auto fine = newGoods("正常");
  auto shirt = newGoods("衬衫", true);
  // No price is given, so these movements carry a cost of 0; only quantities matter for the
  // warning lists.
  move(low, "", main, 5);
  move(fine, "", main, 50);
  auto red = skuOf(shirt, "红");
  move(shirt, red, main, -2);
  move(shirt, skuOf(shirt, "蓝"), main, 1);
  // Warnings are set for `low` and `fine` only. The shirt has none, so it cannot appear in the
  // threshold list.
  for (const auto& id : {low, fine})
    ok("stock/warning/updateGoodsWarn", {{"goodsId", id},
                                         {"cateId", ""},
                                         {"enableWarn", true},
                                         {"thresholdMax", 100},
                                         {"thresholdMin", 10}});
  auto warned = ok("stock/warning/listGoodsWarn", {{"type", "threshold"}, {"pageNo", 1}});
  // Only 低库存 is listed: 5 is below the lower threshold of 10, while 50 lies between 10 and 100.
  ASSERT_EQ(warned["total"], 1);
  const auto& row = warned["data"][0];
  EXPECT_EQ(row["_id"], low);
  EXPECT_EQ(row["stock_num"], 5);
  EXPECT_EQ(row["stock_threshold_max"], 100);
  EXPECT_EQ(row["stock_threshold_min"], 10);
  EXPECT_EQ(row["stock_warning_enable"], true);
  // In a warehouse without its stock the count is 0, still below the lower threshold.
  EXPECT_EQ(
      ok("stock/warning/listGoodsWarn", {{"type", "threshold"}, {"warehouseId", second}})["total"],
      2);

  // 红 is at −2 and 蓝 at +1. The goods as a whole stands at −1, but the negative list works per SKU
  // and shows only 红.
  auto negative = ok("stock/warning/listGoodsWarn", {{"type", "negative"}});
  ASSERT_EQ(negative["total"], 1);  // per SKU: only 红 is below zero
  EXPECT_EQ(negative["data"][0]["sku_id"], red);
  EXPECT_EQ(negative["data"][0]["sku_name"], "红");
  EXPECT_EQ(negative["data"][0]["stock_num"], -2);
}

TEST_F(StockGoodsTest, WarningSettingsAreCheckedAndACategoryCoversItsSubCategories) {
  auto cola = newGoods("可乐");
  struct Case {
    json data;
    std::string message;  // "" = saved
  };
  // Each refused case must come back with its exact message. The last case shows that equal
  // thresholds are accepted and that `enableWarn` is stored.
  const std::vector<Case> cases = {
      {{{"goodsId", cola}, {"thresholdMax", 0}, {"thresholdMin", 0}},
       "必须为数字，上限预警值必需 >0"},
      {{{"goodsId", cola}, {"thresholdMax", 5}, {"thresholdMin", -1}},
       "必须为数字，下限预警值必需 >=0"},
      {{{"goodsId", cola}, {"thresholdMax", 5}, {"thresholdMin", 6}},
       "下限预警值不能大于上限预警值"},
      {{{"goodsId", cola}, {"thresholdMin", 1}}, "请输入上限预警值"},
      {{{"goodsId", cola}, {"thresholdMax", "x"}, {"thresholdMin", 1}},
       "参数格式错误: thresholdMax"},
      {{{"goodsId", ""}, {"cateId", ""}, {"thresholdMax", 5}, {"thresholdMin", 1}},
       "请选择商品或商品分类"},
      {{{"goodsId", "nope"}, {"thresholdMax", 5}, {"thresholdMin", 1}}, "未找到商品信息"},
      {{{"goodsId", cola}, {"enableWarn", true}, {"thresholdMax", 5}, {"thresholdMin", 5}}, ""},
  };
  for (const auto& c : cases) {
    auto answer = call("stock/warning/updateGoodsWarn", c.data);
    // An empty expected message means the save must succeed with code 0.
    if (c.message.empty())
      EXPECT_EQ(answer["code"], 0) << answer.dump();
    else
      EXPECT_EQ(answer["message"], c.message) << c.data.dump();
  }
  auto detail = ok("stock/goods/getGoodsDetail", {{"goodsId", cola}});
  EXPECT_EQ(detail["stock_threshold_max"], 5);
  EXPECT_EQ(detail["stock_warning_enable"], true);

  ok("goods/category/saveCategory", {{"id", ""}, {"data", {{"name", "饮料"}}}});
  std::string drinks, juice;
  for (const auto& c : ok("goods/category/listCategory", json::object()))
    if (c["name"] == "饮料") drinks = c["_id"];
  ok("goods/category/saveCategory", {{"id", ""}, {"data", {{"name", "果汁"}, {"pid", drinks}}}});
  for (const auto& c : ok("goods/category/listCategory", json::object()))
    if (c["name"] == "果汁") juice = c["_id"];
  auto orange = newGoods("橙汁", false, juice);
  // A category-wide setting applies to goods in its sub-categories too, and it accepts a
  // fractional lower threshold.
  ok("stock/warning/updateGoodsWarn", {{"goodsId", ""},
                                       {"cateId", drinks},
                                       {"enableWarn", true},
                                       {"thresholdMax", 20},
                                       {"thresholdMin", 2.5}});
  auto set = ok("stock/goods/getGoodsDetail", {{"goodsId", orange}});
  EXPECT_EQ(set["stock_threshold_max"], 20);
  EXPECT_EQ(set["stock_threshold_min"], 2.5);
  // 可乐 is in neither category, so it keeps the 5 it was given earlier.
  EXPECT_EQ(ok("stock/goods/getGoodsDetail", {{"goodsId", cola}})["stock_threshold_max"], 5);
}

TEST_F(StockGoodsTest, AdjustingRewritesQuantitiesAndCostsThroughOneAdjustmentDocument) {
  auto shirt = newGoods("衬衫", true);
  auto red = skuOf(shirt, "红"), blue = skuOf(shirt, "蓝");
  move(shirt, red, main, 5, 200);
  // The only record before the adjustment is 红's, so `before[0]` holds its `stock_id`.
  auto before = ok("stock/goods/getGoodsSkuStockData",
                   {{"goodsId", shirt}, {"warehouseId", main}, {"allSku", true}});
  f.clock.now += 1000;
  // 红's existing record is rewritten by its id to 3 at 250. 蓝 goes in with an empty `stock_id`,
  // which creates a new record of 4 at 300.
  ok("stock/goods/updateGoodsStock", {{"goodsId", shirt},
                                      {"warehouseId", main},
                                      {"stockData",
                                       {{{"stock_id", before[0]["stock_id"]},
                                         {"sku_id", red},
                                         {"unit", "瓶"},
                                         {"warehouse_id", main},
                                         {"cost_price", 250},
                                         {"remain_count", 3}},
                                        {{"stock_id", ""},
                                         {"sku_id", blue},
                                         {"unit", "瓶"},
                                         {"warehouse_id", main},
                                         {"cost_price", 300},
                                         {"remain_count", 4}}}}});
  auto after = ok("stock/goods/getGoodsSkuStockData",
                  {{"goodsId", shirt}, {"warehouseId", main}, {"allSku", true}});
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]["remain_count"], 3);
  EXPECT_EQ(after[0]["cost_price"], 250);
  EXPECT_EQ(after[1]["sku_id"], blue);
  EXPECT_EQ(after[1]["remain_count"], 4);
  EXPECT_EQ(after[1]["cost_price"], 300);
  // Both changes are movements of one type-0 document.
  auto ledger = ok("stock/goods/listGoodsStream", {{"goodsId", shirt}, {"stockType", 0}});
  ASSERT_EQ(ledger["total"], 2);
  // Both ledger rows share one `_id`, so the two changes were booked on the same document.
  EXPECT_EQ(ledger["data"][0]["_id"], ledger["data"][1]["_id"]);
  std::set<double> moved{ledger["data"][0]["goods_cnt"].get<double>(),
                         ledger["data"][1]["goods_cnt"].get<double>()};
  // The movements are the differences: 红 went from 5 to 3 (−2) and 蓝 from 0 to 4 (+4).
  EXPECT_EQ(moved, (std::set<double>{-2, 4}));
  // Each movement names its specification.
  std::set<std::string> specs{ledger["data"][0]["sku_name"].get<std::string>(),
                              ledger["data"][1]["sku_name"].get<std::string>()};
  EXPECT_EQ(specs, (std::set<std::string>{"红", "蓝"}));
  auto conn = f.db.acquire();
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
}

TEST_F(StockGoodsTest, RefusedAdjustmentsWriteNothing) {
  auto cola = newGoods("可乐");
  auto traced = newGoods("批次酒");
  // `trace_type` is set with raw SQL, bypassing the goods save, so that the engine refuses this
  // goods later.
  f.db.acquire()->execute("UPDATE goods SET trace_type = 2 WHERE company_id = ? AND _id = ?",
                          {shop, traced});
  move(cola, "", main, 5, 200);
  // The clerk's warehouse right covers only `second`, so adjusting `main` is refused.
  auto clerk = memberToken("clerk", {"stock-query", "wh-" + second});
  // Builds one row for the plain goods' SKU, whose id is empty, at a cost of 100 with the given
  // remaining count.
  auto rows = [&](double remain) {
    return json::array(
        {{{"sku_id", ""}, {"unit", "瓶"}, {"cost_price", 100}, {"remain_count", remain}}});
  };
  struct Case {
    std::string goodsId, warehouseId;
    json stockData;
    std::string token, message;
  };
  const std::vector<Case> cases = {
      {cola, main, rows(-1), "", "【默认】库存量不能小于 0"},
      {cola, "", rows(1), "", "请先选择仓库"},
      {cola, main, json::array({{{"sku_id", "nope"}, {"remain_count", 1}}}), "", "单品不存在"},
      {cola, main, json::array({{{"sku_id", ""}, {"remain_count", 1}, {"cost_price", -5}}}), "",
       "请填写正确的成本价"},
      {"nope", main, rows(1), "", "未找到商品信息"},
      {cola, main, rows(1), clerk, "没有操作权限"},
  };
  // Counts stock documents with a direct query, so a refusal that still wrote a document would
  // change the count.
  auto documents = [&] {
    return f.db.acquire()->queryOne("SELECT COUNT(*) AS n FROM stock_orders")->integer("n");
  };
  auto start = documents();
  for (const auto& c : cases) {
    auto answer =
        call("stock/goods/updateGoodsStock",
             {{"goodsId", c.goodsId}, {"warehouseId", c.warehouseId}, {"stockData", c.stockData}},
             c.token);
    EXPECT_EQ(answer["message"], c.message) << c.message;
  }
  // Traced goods and a locked warehouse are refused by the engine.
  EXPECT_NE(call("stock/goods/updateGoodsStock",
                 {{"goodsId", traced}, {"warehouseId", main}, {"stockData", rows(1)}})["code"],
            0);
  // Once `main` is locked for a stocktake, both the adjustment and the clearing are refused with
  // the same lock message.
  ok("stock/warehouse/updateLock", {{"id", main}, {"locked", true}});
  EXPECT_EQ(call("stock/goods/updateGoodsStock",
                 {{"goodsId", cola}, {"warehouseId", main}, {"stockData", rows(1)}})["message"],
            "仓库【默认仓库】盘点锁定中，暂停出入库");
  EXPECT_EQ(call("stock/goods/deleteGoods", {{"goodsId", cola}, {"goodsSkuId", ""}})["message"],
            "仓库【默认仓库】盘点锁定中，暂停出入库");
  // None of the refused calls, including the traced-goods one, left a document behind. Both goods
  // are still listed afterwards.
  EXPECT_EQ(documents(), start);
  EXPECT_EQ(ok("stock/goods/listGoods", json::object())["data"].size(), 2u);
}

TEST_F(StockGoodsTest, CostPriceRewritesTheGoodsAndEveryRecordWithoutMovingStock) {
  auto cola = newGoods("可乐");
  move(cola, "", main, 5, 200);
  move(cola, "", second, 5, 400);
  ok("stock/goods/updateGoodsCostPrice",
     {{"goodsId", cola}, {"costPrice", 320.5}, {"unit", "瓶"}, {"unitScale", 1}});
  auto row = ok("stock/goods/listGoods", json::object())["data"][0];
  EXPECT_EQ(row["cost_price"], 320.5);
  // One cost price now applies to both warehouses: 10 × 320.5 = 3205, although the stock was
  // bought at 200 and 400.
  EXPECT_EQ(row["cost_amount"], 3205);
  EXPECT_EQ(row["stock_num"], 10);
  // The ledger still holds only the two original movements, so rewriting the cost booked no
  // movement.
  EXPECT_EQ(ok("stock/goods/listGoodsStream", {{"goodsId", cola}})["total"], 2);
  EXPECT_EQ(
      call("stock/goods/updateGoodsCostPrice", {{"goodsId", cola}, {"costPrice", -1}})["message"],
      "请填写正确的成本价");
}

TEST_F(StockGoodsTest, ClearingOneSkuLeavesTheGoodsOtherSkus) {
  auto shirt = newGoods("衬衫", true);
  auto red = skuOf(shirt, "红"), blue = skuOf(shirt, "蓝");
  move(shirt, red, main, 5, 200);
  // 红 goes below zero in `second`, so clearing it there means booking stock back in.
  move(shirt, red, second, -2);
  move(shirt, blue, main, 4, 300);
  // The negative list's 清空 sends the row's SKU: only 红 goes, in every warehouse.
  ok("stock/goods/deleteGoods", {{"goodsId", shirt}, {"goodsSkuId", red}});
  auto skus = ok("stock/goods/listGoodsSkus", {{"goodsId", shirt}})["data"];
  EXPECT_EQ((*rowOf(skus, "sku_id", red))["stock_num"], 0);
  EXPECT_EQ((*rowOf(skus, "sku_id", blue))["stock_num"], 4);
  auto zeroed = ok("stock/goods/listGoodsStream",
                   {{"goodsId", shirt}, {"goodsSkuId", red}, {"stockType", 0}});
  EXPECT_EQ(zeroed["total"], 2);
  // One record by its id.
  auto records =
      ok("stock/goods/getGoodsSkuStockData", {{"goodsId", shirt}, {"warehouseId", main}});
  ASSERT_EQ(records.size(), 1u);
  ok("stock/goods/deleteGoods",
     {{"goodsId", shirt}, {"goodsSkuId", blue}, {"stockId", records[0]["stock_id"]}});
  EXPECT_EQ(
      ok("stock/goods/getGoodsSkuStockData", {{"goodsId", shirt}, {"warehouseId", main}}).size(),
      0u);
  auto conn = f.db.acquire();
  EXPECT_EQ(stock::checkInvariants(*conn, shop), std::vector<std::string>{});
}

TEST_F(StockGoodsTest, BatchWarningsPickExpiredAndSoonExpiringBatches) {
  auto wine = newGoods("红酒");
  auto conn = f.db.acquire();
  // Setting `trace_type` to 2 makes the goods take batches. `bn_warning` = 10 is the warning
  // window used when no `days` are sent.
  conn->execute("UPDATE goods SET trace_type = 2, bn_warning = 10 WHERE company_id = ? AND _id = ?",
                {shop, wine});
  // A day is expressed in milliseconds, matching the clock the expiry dates are measured against.
  constexpr int64_t kDay = 86'400'000;
  stock::Document doc;
  doc.companyId = shop;
  doc.stkType = 9;
  doc.warehouseId = main;
  doc.state = 1;
  stock::MoveLine line;
  line.goodsId = wine;
  line.goodsName = "红酒";
  line.unit = "瓶";
  // The line's 3000 thousandths are the three batches of 1000, one 瓶 each.
  line.qty = 3000;
  for (auto [bn, days] : {std::pair{"B-OLD", -1}, {"B-SOON", 5}, {"B-LATER", 40}}) {
    stock::BatchEntry b;
    b.bn = bn;
    b.quantity = 1000;
    // Pulling each date an hour short of whole days shows how partial days count. B-OLD is just
    // past expiry, and B-SOON, 4 days 23 hours away, reports 5 days left.
    b.expireDate = f.clock.now + days * kDay - 3'600'000;  // an hour short of whole days
    line.batches.push_back(b);
  }
  doc.lines.push_back(line);
  store::inTransaction(*conn, store::Connection::TxMode::Write,
                       [&] { stock::post(*conn, doc, f.clock.now); });
  struct Case {
    json days;
    std::string keyword;
    std::vector<std::string> bns;
  };
  // With empty `days`, the goods' own 10-day window applies. 30 days still stops short of
  // B-LATER's 40, while 60 covers all three. The keyword matches batch numbers as well as the
  // goods' name.
  const std::vector<Case> cases = {
      {"", "", {"B-OLD", "B-SOON"}},  // expired, or within the goods' 10 warning days
      {30, "", {"B-OLD", "B-SOON"}},
      {60, "", {"B-OLD", "B-SOON", "B-LATER"}},
      {60, "SOON", {"B-SOON"}},  // the keyword finds batch numbers
      {60, "B-", {"B-OLD", "B-SOON", "B-LATER"}},
      {60, "红酒", {"B-OLD", "B-SOON", "B-LATER"}},  // and the goods
      {60, "白酒", {}},
  };
  for (const auto& c : cases) {
    auto rows = ok("stock/warning/listBatchWarn",
                   {{"type", "batch"}, {"days", c.days}, {"keyword", c.keyword}})["data"];
    std::vector<std::string> bns;
    for (const auto& r : rows) bns.push_back(r["bn"]);
    EXPECT_EQ(bns, c.bns) << c.days.dump() << " " << c.keyword;
  }
  // Without `type` or `keyword` the list still answers. Rows come in expiry order, with B-OLD
  // first and B-SOON second.
  auto rows = ok("stock/warning/listBatchWarn", {{"days", ""}})["data"];
  EXPECT_EQ(rows[0]["expired"], true);
  EXPECT_EQ(rows[1]["expired"], false);
  EXPECT_EQ(rows[1]["residue_days"], 5);
  EXPECT_EQ(rows[1]["goods"]["bn_warning"], 10);
  // The batch quantity comes back in base units: 1000 thousandths is 1.
  EXPECT_EQ(rows[1]["quantity"], 1);
  EXPECT_EQ(rows[1]["warehouse_name"], "默认仓库");
}

}  // namespace
