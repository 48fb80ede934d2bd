// One keyword rule for every list: a substring anywhere, letters compared without case (full-width,
// accented and Greek ones too), nothing else folded, and the same answer on SQLite and
// PostgreSQL whatever the keyword's length.
#include <gtest/gtest.h>

#include "app/tables.h"
#include "goods/goods_store.h"
#include "shop_suite.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Every seeded record carries this text as its name (and the sale as its remark).
constexpr const char* kName = "Happy Mart Ｘｙ Élan Σοφία 鹦鹉店";

// Each case holds one keyword and two expectations. `found` applies to lists that match only the
// stored text. `byInitials` applies to the customer and goods lists, which also match pinyin
// initials. "yw" is the one keyword where the two differ: it is no substring of kName, yet it
// matches the initials of 鹦鹉.
struct KeywordCase {
  const char* keyword;
  bool found;       // by every list
  bool byInitials;  // by the customer and goods searches alone, which also hold pinyin initials
};

// Case folds for ASCII, full-width (ｘｙ/ＸＹ), accented Latin (élan/ÉLAN) and Greek (ΣΟΦ/σοφία)
// letters, but width and accents do not fold, so "xy" and "elan" miss. "%" and "_" must match
// literally rather than act as LIKE wildcards, and kName holds neither, so both find nothing. The
// one-character keywords check the shortest lengths.
const KeywordCase kCases[] = {
    {"happy", true, true},  {"HAPPY", true, true}, {"mART", true, true},  {"ｘｙ", true, true},
    {"ＸＹ", true, true},   {"xy", false, false},  {"élan", true, true},  {"ÉLAN", true, true},
    {"elan", false, false}, {"ΣΟΦ", true, true},   {"σοφία", true, true}, {"鹦鹉", true, true},
    {"鹦", true, true},     {"Ｙ", true, true},    {"é", true, true},     {"ÉL", true, true},
    {"yw", false, true},    {"zz", false, false},  {"%", false, false},   {"_", false, false},
};

// SetUp gives a customer, a goods item, an account, a role, the shop's warehouses and its members
// the same name. It then makes a sale to that customer, approves it and applies its stock, so
// there is a sale and a stock document to search as well.
class KeywordSearchTest : public fixture::ShopSuite {
 protected:
  std::string customer, goodsId, sale, stockOut;

  // The order of steps matters: the customer and the goods must exist before the sale refers to
  // them, and the sale must be approved before its stock is applied.
  void SetUp() override {
    // This takes the whole app's action table, so every list the tests call can be dispatched.
    table = buildTables().functions.at("pelor-app");
    openShop();
    customer = ok("store/index/saveStore", {{"storeId", ""}, {"data", {{"name", kName}}}})["_id"];
    {
      // Goods, accounts and roles are written straight through the store or SQL on one pooled
      // connection, rather than through actions. The raw rows use the fixed ids 'a-named' and
      // 'r-named'.
      auto conn = f.db.acquire();
      goods::GoodsInput in;
      in.name = kName;
      in.unit = "瓶";
      in.units = {{"瓶", 1000}};
      in.skus.push_back({"", {}, "瓶", 1000, {}, "", "", 0});
      goodsId = goods::writeGoods(*conn, shop, "", in, f.clock.now).id;
      conn->execute(
          "INSERT INTO account (_id, company_id, code, name, state, preset, begin_balance, doc, "
          "create_time, update_time) VALUES ('a-named', ?, 'ZH9', ?, 1, 0, 0, '{}', ?, ?)",
          {shop, kName, f.clock.now, f.clock.now});
      conn->execute(
          "INSERT INTO role (_id, company_id, name, state, permissions, doc, create_time, "
          "update_time) VALUES ('r-named', ?, ?, 1, '[]', '{}', ?, ?)",
          {shop, kName, f.clock.now, f.clock.now});
      // The existing warehouses and members are renamed rather than new ones created, so idOf can
      // find them by kName.
      for (const char* renamed : {"warehouse", "member"})
        conn->execute(std::string("UPDATE ") + renamed + " SET name = ? WHERE company_id = ?",
                      {kName, shop});
    }
    sale = ok("sales/orders/saveOrders",
              {{"ordersId", ""},
               {"data",
                {{"store_id", customer},
                 {"remark", kName},
                 {"orders_goods", json::array({{{"goods_id", goodsId},
                                                {"goods_name", kName},
                                                {"goods_unit", "瓶"},
                                                {"goods_cnt", 1},
                                                {"goods_price", 100}}})}}}});
    ok("sales/orders/approvedOrders", {{"ordersId", sale}});
    auto warehouse = f.db.acquire()->queryOne(
        "SELECT _id FROM warehouse WHERE company_id = ? AND is_default = 1", {shop});
    // Applying stock from the default warehouse creates the stock_orders row that the stock list
    // is expected to return.
    ok("sales/orders/applyStockOrders",
       {{"ordersId", sale}, {"warehouseId", warehouse->text("_id")}});
  }

  // Whether the list `action` asked with `data` holds a row whose `key` is `id`.
  bool lists(const std::string& action, json data, const char* key, const std::string& id) {
    auto answer = ok(action, data);
    // Some list actions answer with a bare array and others with an object that holds the rows
    // under "data"; both shapes are walked here.
    const auto& rows = answer.is_array() ? answer : answer["data"];
    // A row that lacks `key` reads as "" and so never equals a real id.
    for (const auto& row : rows)
      if (row.value(key, std::string()) == id) return true;
    return false;
  }
  std::string idOf(const std::string& table) {
    auto row = f.db.acquire()->queryOne(
        "SELECT _id FROM " + table + " WHERE company_id = ? AND name = ?", {shop, kName});
    // Throwing here makes a failed seed fail loudly, instead of passing an empty id that would
    // silently match nothing.
    if (!row) throw std::runtime_error("nothing named in " + table);
    return row->text("_id");
  }
  std::string saleNumber() {
    return f.db.acquire()
        ->queryOne("SELECT orders_no FROM orders WHERE _id = ?", {sale})
        ->text("orders_no");
  }
};

TEST_F(KeywordSearchTest, EveryListFindsByTheSameRule) {
  struct List {
    const char* action;
    const char* key;  // of the row's id in the answer
    std::string id;
    bool searchesInitials;
    json extra;
  };
  // SetUp applies stock for one sale only, so this looks up the stock document by company alone.
  auto stockDoc =
      f.db.acquire()->queryOne("SELECT _id FROM stock_orders WHERE company_id = ?", {shop});
  ASSERT_TRUE(stockDoc);
  // listOrders appears four times: with no keytype, and with "store", "remark" and "goods". The
  // sale's customer name, remark and goods name all equal kName, so each variant has text to
  // match. The settlement stats list identifies rows by biz_id instead of _id.
  const std::vector<List> lists_{
      {"sales/orders/listOrders", "_id", sale, false, json::object()},
      {"sales/orders/listOrders", "_id", sale, false, {{"keytype", "store"}}},
      {"sales/orders/listOrders", "_id", sale, false, {{"keytype", "remark"}}},
      {"sales/orders/listOrders", "_id", sale, false, {{"keytype", "goods"}}},
      {"store/index/listStore", "_id", customer, true, json::object()},
      {"goods/index/listGoods", "_id", goodsId, true, json::object()},
      {"finance/settle/listStoreSettleStats", "biz_id", customer, false, json::object()},
      {"stock/orders/listOrders", "_id", stockDoc->text("_id"), false, json::object()},
      {"stock/warehouse/list", "_id", idOf("warehouse"), false, json::object()},
      {"finance/account/listAccount", "_id", idOf("account"), false, json::object()},
      {"organization/role/list", "_id", idOf("role"), false, json::object()},
      {"organization/member/list", "_id", idOf("member"), false, json::object()},
  };
  for (const auto& list : lists_)
    for (const auto& c : kCases) {
      auto data = list.extra;
      data["keyword"] = c.keyword;
      // For example, "yw" is expected on goods/index/listGoods but not on stock/warehouse/list.
      bool expected = list.searchesInitials ? c.byInitials : c.found;
      // The failure message names the action, its extra filters and the keyword, so each failure
      // points to one cell of the table.
      EXPECT_EQ(lists(list.action, data, list.key, list.id), expected)
          << list.action << " " << list.extra.dump() << " keyword " << c.keyword;
    }
}

TEST_F(KeywordSearchTest, DocumentNumbersAreFoundWhateverTheirCase) {
  auto number = saleNumber();  // XS…
  auto lower = number;
  // The cast to unsigned char keeps std::tolower defined for any byte value.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Three forms are tried: the first six characters in lower case, the whole number in lower case,
  // and the two-character prefix in its original case. Each form goes through the plain keyword,
  // the ordersNo field and the "orderno" keytype.
  for (const auto& typed : {lower.substr(0, 6), lower, number.substr(0, 2)}) {
    EXPECT_TRUE(lists("sales/orders/listOrders", {{"keyword", typed}}, "_id", sale)) << typed;
    EXPECT_TRUE(lists("sales/orders/listOrders", {{"ordersNo", typed}}, "_id", sale)) << typed;
    EXPECT_TRUE(
        lists("sales/orders/listOrders", {{"keyword", typed}, {"keytype", "orderno"}}, "_id", sale))
        << typed;
  }
}

}  // namespace
