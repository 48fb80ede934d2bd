// What the pickers read from the server: sales areas as a tree, the member list, and the goods
// list with a customer's agreed and last prices, each price dropped for members without its right.
#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "admin/admin_actions.h"
#include "app/new_company.h"
#include "app/tables.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "fixture.h"
#include "goods/goods_actions.h"
#include "parties/parties_actions.h"
#include "shop_suite.h"
#include "stock/stock_actions.h"
#include "stock/warehouses.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Builds on ShopSuite, whose ok, call, member, openShop, f, table, shop, ownerMid and ownerToken
// these tests use; SetUp adds the goods, stock, parties and admin actions to table and then opens
// the shop.
class PickersTest : public fixture::ShopSuite {
 protected:
  // clerkMid is the member id that member() writes back for the clerk, and warehouse is the shop's
  // default warehouse, where newGoods puts its stock.
  std::string clerkMid, warehouse, clerkToken, blindToken;

  // The default warehouse is looked up only after openShop, because it is read for shop.
  void SetUp() override {
    goods::registerGoodsActions(table);
    stock::registerStockActions(table);
    parties::registerPartiesActions(table, partyLedgers());
    admin::registerAdminActions(table);
    openShop();
    // The clerk sees sale and purchase prices, every customer and every warehouse; "blind"
    // sees neither price.
    clerkToken =
        member("clerk", "张店员", {"price", "bid-price", "query-store-all", "all-wh"}, &clerkMid);
    blindToken = member("blind", "Blind", {"query-store-all"});
    // The result is dereferenced without a check, so the shop opened above must have a default
    // warehouse.
    warehouse = *stock::defaultWarehouseId(*f.db.acquire(), shop);
  }
  // An empty id makes saveArea create an area, and an empty pid makes it a top-level one. The call
  // runs as the default caller, who the area test shows may change areas; the new "_id" is
  // returned.
  std::string newArea(const std::string& name, const std::string& pid = "") {
    f.clock.now += 1000;  // keeps creation order apart from the random part of ids
    return ok("system/area/saveArea",
              {{"id", ""}, {"data", {{"name", name}, {"pid", pid}}}})["_id"];
  }
  // The goods get units 瓶 (scale 1) and 箱 (scale 12), one sku with the given sale price and half
  // of it as bid price, and 7 in stock in the test warehouse. For example, newGoods("可乐", 1000)
  // sells at 1000 and buys at 500.
  std::string newGoods(const std::string& name, int64_t price) {
    return ok("goods/index/saveGoods",
              {{"goodsId", ""},
               {"data",
                {{"name", name},
                 {"unit", "瓶"},
                 {"unit_list", {{{"unit", "瓶"}, {"scale", 1}}, {{"unit", "箱"}, {"scale", 12}}}},
                 {"sku_datas", {{{"unit", "瓶"}, {"price", price}, {"bid_price", price / 2}}}},
                 {"stock_datas", {{{"warehouse_id", warehouse}, {"stock_num", 7}}}}}}});
  }
  // Writes rows straight into tables that the tests seed without going through an action, here the
  // customer and party price tables.
  void exec(const std::string& sql, const store::Params& params) {
    f.db.acquire()->execute(sql, params);
  }
};

TEST_F(PickersTest, AreasFormATreeOnlyAdminsChangeAndUsedAreasStay) {
  auto east = newArea("华东");
  auto anhui = newArea("安徽", east);
  newArea("华南");
  // With tree set, only the two roots come back: 华东 (created first, so first) carries 安徽 under
  // children, and 华南 has none.
  auto tree = ok("system/area/listArea", {{"tree", true}}, clerkToken);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0]["name"], "华东");
  ASSERT_EQ(tree[0]["children"].size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["_id"], anhui);
  // Without tree the list is flat and holds all three areas.
  EXPECT_EQ(ok("system/area/listArea", json::object()).size(), 3u);

  // The clerk is not an admin, so creating an area is refused.
  EXPECT_NE(
      call("system/area/saveArea", {{"id", ""}, {"data", {{"name", "西北"}}}}, clerkToken)["code"],
      0);
  EXPECT_NE(call("system/area/deleteArea", {{"id", anhui}}, clerkToken)["code"], 0);
  // An area that still has a child area cannot be deleted.
  EXPECT_EQ(call("system/area/deleteArea", {{"id", east}})["message"],
            "该区域下还有子区域，不能删除");
  // A customer in an area keeps it.
  ok("store/index/saveStore",
     {{"storeId", ""}, {"data", {{"name", "客户甲"}, {"area_ids", {east, anhui}}}}});
  // 安徽 has no children but is in the customer's area_ids, so its delete is refused with the
  // customer message.
  EXPECT_EQ(call("system/area/deleteArea", {{"id", anhui}})["message"],
            "该区域下还有客户，不能删除");
  // Moving 华东 under its own child 安徽 would make a cycle, so the save is refused.
  EXPECT_EQ(call("system/area/saveArea",
                 {{"id", east}, {"data", {{"name", "x"}, {"pid", anhui}}}})["message"],
            "不能选择自身或下级作为上级");
}

TEST_F(PickersTest, MemberListFindsByKeywordAndIds) {
  // "店员" matches only the clerk's name 张店员, so the total is 1.
  auto byName = ok("organization/member/list", {{"keyword", "店员"}}, clerkToken);
  ASSERT_EQ(byName["total"], 1);
  EXPECT_EQ(byName["data"][0]["_id"], clerkMid);
  // An id that names no member ("nobody") is dropped and not reported as an error, leaving only
  // the owner.
  auto byIds = ok("organization/member/list", {{"ids", {ownerMid, "nobody"}}, {"keyword", ""}});
  ASSERT_EQ(byIds["data"].size(), 1u);
  EXPECT_EQ(byIds["data"][0]["name"], "Owner");
  // A wildcard in the keyword is plain text.
  EXPECT_EQ(ok("organization/member/list", {{"keyword", "%"}})["total"], 0);
  // ids must be an array; a plain string is refused.
  EXPECT_NE(call("organization/member/list", {{"ids", "x"}})["code"], 0);
}

// Every member reads the member list: it is the member pickers'. A mobile is what SMS sign-in
// asks for; members' contact details are the member page's, the administrators'. A picker neither
// shows them nor finds a member by them.
TEST_F(PickersTest, MemberPickersShowNamesAndOnlyTheMemberPageContactDetails) {
  // The mobile is set directly because the member actions used here have no field for it.
  exec("UPDATE member SET mobile = '13912345678' WHERE company_id = ? AND _id = ?",
       {shop, ownerMid});
  // The clerk (full = false) is an ordinary member and the owner (full = true) may see contact
  // details; each reads the same owner row.
  for (const auto& [token, full] : {std::pair{clerkToken, false}, {ownerToken, true}}) {
    auto rows = ok("organization/member/list", {{"ids", {ownerMid}}}, token)["data"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "Owner");
    for (const char* key : {"mobile", "telephone"})
      EXPECT_EQ(rows[0].value(key, ""), full ? "13912345678" : "") << key << " " << full;
    // "3912345" is part of the owner's mobile, so only a caller who may see contact details finds
    // the owner with it.
    EXPECT_EQ(ok("organization/member/list", {{"keyword", "3912345"}}, token)["total"],
              full ? 1 : 0);
  }
}

TEST_F(PickersTest, GoodsListCarriesTheCustomersPricesAndStockOfTheWarehouse) {
  auto cola = newGoods("可乐", 1000);
  auto tea = newGoods("绿茶", 500);
  // sale_grade 1 is given to the customer; the test then seeds that customer's prices by hand.
  auto store = ok("store/index/saveStore",
                  {{"storeId", ""}, {"data", {{"name", "客户甲"}, {"sale_grade", 1}}}})["_id"]
                   .get<std::string>();
  // Agreed 箱 price 102.4 fen per 箱 of 12; last sold at 9.5 yuan; last bought at 4.2 yuan.
  exec(
      "INSERT INTO store_price (company_id, store_id, goods_id, sku_id, unit, scale, price, "
      "update_time) VALUES (?, ?, ?, '', '箱', 12000, 1024, 1)",
      {shop, store, cola});
  // party_type 1 with the customer's id holds the last sale price to that customer, stored as 9500
  // and answered as 950.
  exec(
      "INSERT INTO party_price (company_id, party_type, party_id, goods_id, sku_id, last_price, "
      "update_time) VALUES (?, 1, ?, ?, '', 9500, 1)",
      {shop, store, cola});
  // party_type 2 with an empty party id holds the last purchase price of the goods, stored as 4200
  // and answered as 420.
  exec(
      "INSERT INTO party_price (company_id, party_type, party_id, goods_id, sku_id, last_price, "
      "update_time) VALUES (?, 2, '', ?, '', 4200, 1)",
      {shop, cola});
  // Asks for the simple list with the customer's prices and the stock in the test warehouse.
  json query = {{"keyword", ""},    {"pageSize", 30},    {"simple", true},
                {"storeId", store}, {"showStock", true}, {"warehouseId", warehouse}};
  auto rows = ok("goods/index/listGoods", query, clerkToken)["data"];
  ASSERT_EQ(rows.size(), 2u);
  // The order of the rows is not fixed by the query, so cola and tea are picked out by id.
  const auto& c = rows[1]["_id"] == cola ? rows[1] : rows[0];
  const auto& t = rows[1]["_id"] == cola ? rows[0] : rows[1];
  EXPECT_EQ(c["is_store_price"], true);
  ASSERT_EQ(c["store_prices"].size(), 1u);
  // The stored price 1024 is answered divided by 10, and the scale 12000 divided by 1000, giving
  // 102.4 per 12.
  EXPECT_EQ(c["store_prices"][0]["price"], 102.4);
  EXPECT_EQ(c["store_prices"][0]["scale"], 12);
  EXPECT_EQ(c["last_price"], 950);
  EXPECT_EQ(c["last_bid_price"], 420);
  EXPECT_EQ(c["stock_num"], 7);
  // Tea has no agreed price, so its price keys are present but empty or zero, because a customer
  // was named.
  EXPECT_EQ(t["is_store_price"], false);
  EXPECT_EQ(t["store_prices"], json::array());
  EXPECT_EQ(t["last_price"], 0);

  // The one-goods read answers the same figures.
  auto one = ok("goods/index/getGoods", {{"goodsId", cola}, {"storeId", store}}, clerkToken);
  EXPECT_EQ(one["last_price"], 950);
  EXPECT_EQ(one["store_prices"], c["store_prices"]);

  // Another warehouse holds none of it; no customer means no customer prices.
  ok("stock/warehouse/save", {{"id", ""}, {"data", {{"name", "二号仓库"}}}});
  std::string other;
  for (const auto& w : ok("stock/warehouse/list", json::object()))
    if (w["name"] == "二号仓库") other = w["_id"];
  // Both goods keep their 7 in the default warehouse only, so the new warehouse shows 0. An empty
  // storeId leaves the customer price keys out entirely.
  query["warehouseId"] = other;
  query["storeId"] = "";
  auto plain = ok("goods/index/listGoods", query, clerkToken)["data"][0];
  EXPECT_EQ(plain["stock_num"], 0);
  EXPECT_FALSE(plain.contains("store_prices"));
  EXPECT_FALSE(plain.contains("last_price"));
}

TEST_F(PickersTest, PricesWithoutTheirRightAreDroppedAndHiddenCustomersGiveNoPrices) {
  auto cola = newGoods("可乐", 1000);
  auto store = ok("store/index/saveStore", {{"storeId", ""}, {"data", {{"name", "客户甲"}}}})["_id"]
                   .get<std::string>();
  exec(
      "INSERT INTO party_price (company_id, party_type, party_id, goods_id, sku_id, last_price, "
      "update_time) VALUES (?, 1, ?, ?, '', 9500, 1)",
      {shop, store, cola});
  exec(
      "INSERT INTO store_price (company_id, store_id, goods_id, sku_id, unit, scale, price, "
      "update_time) VALUES (?, ?, ?, '', '瓶', 1000, 900, 1)",
      {shop, store, cola});
  json query = {{"storeId", store}, {"showStock", true}};
  // blind has neither price nor bid-price, so every price key, the goods' own included, is missing
  // from the row.
  auto row = ok("goods/index/listGoods", query, blindToken)["data"][0];
  for (const char* key : {"price", "bid_price", "last_price", "last_bid_price", "store_prices"})
    EXPECT_FALSE(row.contains(key)) << key;
  EXPECT_FALSE(ok("goods/index/getGoods", {{"goodsId", cola}, {"storeId", store}}, blindToken)
                   .contains("store_prices"));

  // A member without query-store-all asking for another member's customer gets the plain list.
  auto conn = f.db.acquire();
  // Seller gets only the price right, without query-store-all, and the customer was created by the
  // default caller.
  auto seller = accounts::createUser(*conn, {"seller", "", "", "Seller"}, f.clock.now);
  company::addMember(*conn, {shop, seller, "Seller", "", {}, {"price"}}, f.clock.now);
  auto sellerToken = f.services.sessions.issue(*conn, seller).token;
  auto seen = ok("goods/index/listGoods", query, sellerToken)["data"][0];
  // The goods' own price still shows because seller holds price; only the customer's prices are
  // withheld.
  EXPECT_EQ(seen["price"], 1000);
  EXPECT_FALSE(seen.contains("store_prices"));
  EXPECT_FALSE(seen.contains("last_price"));
}

TEST_F(PickersTest, GoodsTakeTheirSuppliersNameAndRefuseAnUnknownSupplier) {
  auto supplier = ok("supplierv2/index/saveSupplier",
                     {{"supplierId", ""}, {"data", {{"name", "华源批发"}}}})["_id"]
                      .get<std::string>();
  // supplier_name is sent with a false value to show that the server replaces it with the named
  // supplier's own name.
  json form = {{"name", "可乐"},
               {"unit", "瓶"},
               {"sku_datas", {{{"unit", "瓶"}, {"price", 100}}}},
               {"supplier_id", supplier},
               {"supplier_name", "forged"}};
  auto id = ok("goods/index/saveGoods", {{"goodsId", ""}, {"data", form}});
  EXPECT_EQ(ok("goods/index/getGoods", {{"goodsId", id}})["supplier_name"], "华源批发");
  // A well-formed 24-character id that was never saved is refused as an unknown supplier.
  form["supplier_id"] = "0123456789abcdef01234567";
  EXPECT_EQ(call("goods/index/saveGoods", {{"goodsId", ""}, {"data", form}})["message"],
            "供应商不存在");
}

}  // namespace
