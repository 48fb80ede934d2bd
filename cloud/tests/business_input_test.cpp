// Business input the real server refuses whatever the page sends: integers outside their
// field's range, dates and enumerations outside theirs, names, remarks and batch and serial
// numbers holding control or reordering characters. A refused call writes nothing; a search keyword
// of any bytes answers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <limits>

#include "company_server.h"

namespace {

using nlohmann::json;
using namespace pelor;
using namespace std::string_literals;

// Fixture for refused business input: it adds one customer (a store row) to the base company, and
// its helpers build minimal sale, refund and stock-in requests in which one field at a time is
// replaced by the value under test.
class BusinessInput : public fixture::CompanyServer {
 protected:
  // Id of the store row written in SetUp; sales and refunds send it as store_id and receipts as
  // biz_id.
  std::string customer;

  // The base SetUp must run first, because the insert below uses its db, company and clock.
  void SetUp() override {
    CompanyServer::SetUp();
    auto now = clock.nowMs();
    // A fresh random id per test, prefixed with "c", so the row cannot collide with any other
    // store row.
    customer = "c" + crypto::randomHex(11);
    // Written straight into the table rather than through store/index/saveStore, so the customer
    // exists even though that action's own input is among the refused cases.
    db->acquire()->execute(
        "INSERT INTO store (_id, company_id, code, name, create_time, update_time) VALUES (?, ?, "
        "'KH1', '店甲', ?, ?)",
        {customer, company, now, now});
  }

  // Every call in these tests goes as the company owner, so a refusal comes from the input and not
  // from rights.
  json call(const std::string& action, const json& data) {
    return CompanyServer::call(action, data, owner);
  }
  // Counts this company's rows in a table, read before and after a call to show that a refused
  // call wrote nothing. The table name is pasted into the SQL, so only the literal names in these
  // tests may reach it.
  int64_t rows(const std::string& table) {
    return db->acquire()
        ->queryOne("SELECT COUNT(*) AS n FROM " + table + " WHERE company_id = ?", {company})
        ->integer("n");
  }
  // One valid goods line (count 1, price 100, unit 瓶) on the base fixture's goods, which each
  // request below embeds.
  json line() const {
    return {{"goods_id", goods}, {"goods_unit", "瓶"}, {"goods_cnt", 1}, {"goods_price", 100}};
  }
  // A new sale (empty ordersId) for the customer with one line; `key` is added to or overwrites
  // the order data, so only that field differs from an accepted sale.
  json sale(const std::string& key, const json& value) const {
    json data = {{"store_id", customer}, {"orders_goods", {line()}}};
    data[key] = value;
    return {{"ordersId", ""}, {"data", data}};
  }
  // A new sales refund of one line whose only varying field is reason_type. For example, 98 is
  // refused and 99 is taken.
  json refund(const json& reason) const {
    return {
        {"ordersId", ""},
        {"data", {{"store_id", customer}, {"orders_goods", {line()}}, {"reason_type", reason}}}};
  }
  // A stock-in of type 9 into the base warehouse where `key` is set on the goods line rather than
  // on the order.
  json stockInLine(const std::string& key, const json& value) const {
    auto in = line();
    in[key] = value;
    return {{"data", {{"stk_type", 9}, {"warehouse_id", warehouse}, {"orders_goods", {in}}}}};
  }
  // Same stock-in, but `key` is set on the order itself. It is also sent to outOrders with its
  // stk_type replaced.
  json stockIn(const std::string& key, const json& value) const {
    json data = {{"stk_type", 9}, {"warehouse_id", warehouse}, {"orders_goods", {line()}}};
    data[key] = value;
    return {{"data", data}};
  }
};

// Each case must be refused with a text code and leave the count of its table unchanged; the
// accepted calls at the end show the checks did not just refuse everything.
TEST_F(BusinessInput, NumbersDatesEnumerationsAndHiddenCharactersOutOfPlaceAreRefused) {
  // Kept as an unsigned JSON number, so the server sees 18446744073709551615 and not a signed
  // value.
  const auto huge = json(std::numeric_limits<uint64_t>::max());  // was stored as −1
  // One refused input: a label for failure output, the action, the full request body, and the
  // table whose row count must not move.
  struct Case {
    const char* what;
    const char* action;
    json data;
    const char* table;  // where nothing may appear
  } cases[] = {
      {"opening balance 2^64 − 1",
       "finance/account/saveAccount",
       {{"id", ""}, {"data", {{"name", "工商银行"}, {"begin_balance", huge}}}},
       "account"},
      {"stock date int64 max", "stock/orders/intoOrders",
       stockIn("orders_date", std::numeric_limits<int64_t>::max()), "stock_orders"},
      {"stock date −1", "stock/orders/intoOrders", stockIn("orders_date", -1), "stock_orders"},
      {"stock date int64 min", "stock/orders/intoOrders",
       stockIn("orders_date", std::numeric_limits<int64_t>::min()), "stock_orders"},
      {"stock date 2^64 − 1", "stock/orders/intoOrders", stockIn("orders_date", huge),
       "stock_orders"},
      {"stock-in type 2^32 + 9", "stock/orders/intoOrders", stockIn("stk_type", 4294967305),
       "stock_orders"},  // was booked as 9
      {"stock-out type int64 max", "stock/orders/outOrders",
       stockIn("stk_type", std::numeric_limits<int64_t>::max()), "stock_orders"},  // was −1
      {"receipt type 2^32 + 30",
       "finance/receipt/createOrders",
       {{"data",
         {{"settle_type", 4294967326},
          {"biz_type", 1},
          {"biz_id", customer},
          {"orders_date", clock.nowMs()},
          {"actual_money", 100},
          {"account_id", "10"}}}},
       "settle_orders"},  // was an advance, type 30
      {"subject kind with NUL",
       "finance/subject/importSubject",
       {{"type", "a\0b"s},
        {"datas", {{{"code", "9901"}, {"name", "杂项支出"}, {"direction", "debit"}}}}},
       "subject"},
      {"delivery kind 9", "sales/orders/saveOrders", sale("deliver_type", 9), "orders"},
      {"delivery date −1", "sales/orders/saveOrders", sale("deliver_date", -1), "orders"},
      {"refund reason 98", "sales/refund/saveOrders", refund(98), "orders"},
      {"income or expense \"xyz\"",
       "finance/dailyacc/createOrders",
       {{"type", "xyz"},
        {"data", {{"orders_date", clock.nowMs()}, {"actual_money", 100}, {"account_id", "10"}}}},
       "settle_orders"},
      {"income date −1",
       "finance/dailyacc/createOrders",
       {{"type", "income"}, {"data", {{"orders_date", -1}, {"actual_money", 100}}}},
       "settle_orders"},
      {"tag of an unknown kind",
       "system/tag/saveTag",
       {{"tagId", ""}, {"data", {{"type", "xyz"}, {"name", "重要"}}}},
       "tag"},
      {"customer name with NUL",
       "store/index/saveStore",
       {{"id", ""}, {"data", {{"name", "店\0乙"s}}}},
       "store"},
      {"customer name with a right-to-left override",
       "store/index/saveStore",
       {{"id", ""}, {"data", {{"name", "店\u202E乙"}}}},
       "store"},
      {"warehouse name with an isolate",
       "stock/warehouse/save",
       {{"id", ""}, {"data", {{"name", "三号\u2066仓库"}}}},
       "warehouse"},
      {"sales remark with NUL", "sales/orders/saveOrders", sale("remark", "快\0发"s), "orders"},
      {"batch number with a right-to-left override", "stock/orders/intoOrders",
       stockInLine("bnlist", {{{"bn", "B\u202E01"}, {"quantity", 1}}}), "stock_orders"},
      {"stock line remark with an override", "stock/orders/intoOrders",
       stockInLine("remark", "备\u202E注"), "stock_orders"},
      {"serial number with a control character", "stock/orders/intoOrders",
       stockInLine("snlist", {{{"sn",
                                "SN\x07"
                                "01"}}}),
       "stock_orders"},
      {"free-text goods name with a control character",
       "sales/orders/saveOrders",
       {{"ordersId", ""},
        {"data",
         {{"store_id", customer},
          {"orders_goods", {{{"goods_name", "赠\x07品"}, {"goods_cnt", 1}, {"goods_price", 0}}}}}}},
       "orders"},
  };
  // Count before the call, since earlier cases in the loop may not have written, but the check is
  // relative to be independent of order.
  for (const auto& c : cases) {
    auto before = rows(c.table);
    auto answer = call(c.action, c.data);
    EXPECT_NE(answer["code"], 0) << c.what;
    // A refusal must answer its code as a string; a numeric nonzero code alone would fail this
    // check.
    EXPECT_TRUE(answer["code"].is_string()) << c.what << ": " << answer.dump();
    EXPECT_EQ(rows(c.table), before) << c.what;
  }
  // What is right is still taken: a remark on several lines, a delivery kind of the list, the
  // refund reason 其他, a type sent as its text.
  auto lines = sale("remark", "第一行\n第二行");
  // Set on the same request as the two-line remark, so one saved order proves that a newline in a
  // remark and delivery kind 2 are both accepted.
  lines["data"]["deliver_type"] = 2;
  EXPECT_EQ(call("sales/orders/saveOrders", lines)["code"], 0);
  EXPECT_EQ(call("sales/refund/saveOrders", refund(99))["code"], 0);
  // stk_type sent as the text "2" is read as the number 2 and booked.
  EXPECT_EQ(call("stock/orders/intoOrders", stockIn("stk_type", "2"))["code"], 0);
}

// Texts others read were stored with any character, some with any JSON type: the customer
// snapshot and the delivery details of a sale, a stock line's goods name, a goods record's
// categories and property values, a print template's element fields and titles. Each is read as
// declared, as plain text, and refused with the message of names and remarks, nothing written.
TEST_F(BusinessInput, EveryStoredTextIsPlainTextOfItsType) {
  // An existing sale is needed for the delivery updates below; ASSERT stops the test if it could
  // not be saved.
  ASSERT_EQ(call("sales/orders/saveOrders", sale("remark", "首单"))["code"], 0);
  // The fixture is new for each test and this test has saved only one order, so the single row for
  // the company is that sale.
  auto saleId = db->acquire()
                    ->queryOne("SELECT _id FROM orders WHERE company_id = ?", {company})
                    ->text("_id");
  // The delivery updates change an existing order rather than adding rows, so for them the stored
  // document text, compared before and after, shows that nothing was written.
  auto saleDoc = [&] {
    return db->acquire()->queryOne("SELECT doc FROM orders WHERE _id = ?", {saleId})->text("doc");
  };
  int n = 0;  // a new name for each record that needs one
  // Builds a new sale whose customer snapshot object carries only `key`; key is captured by value
  // so the returned function outlives this call.
  auto snapshot = [&](const char* key) {
    return [=, this](const json& value) { return sale("store", {{key, value}}); };
  };
  // Builds an update of the saved sale with one deliver entry whose bizInfo holds only `key`.
  auto delivery = [&](const char* key) {
    return [=, this](const json& value) {
      return json{{"ordersId", saleId},
                  {"upDatas",
                   {{{"type", "deliver"},
                     {"deliverType", 1},
                     {"deliverDate", clock.nowMs()},
                     {"bizInfo", {{key, value}}}}}}};
    };
  };
  // With spec set, the value is both the single value of property 口味 and the single sku key.
  // Otherwise it is wrapped as a one-element array under `key`, as with cids.
  auto goodsWith = [&](const char* key, bool spec) {
    return [=, &n](const json& value) {
      // n is bumped on every call, giving 雪碧1, 雪碧2 and so on, so each goods that is accepted does
      // not reuse a name already stored.
      json data = {{"name", "雪碧" + std::to_string(++n)}, {"unit", "瓶"}};
      if (spec) {
        data["spec_list"] = {{{"name", "口味"}, {"values", {value}}}};
        data["sku_datas"] = {{{"skus", {value}}, {"unit", "瓶"}, {"price", 300}}};
      } else {
        data[key] = {value};
      }
      return json{{"goodsId", ""}, {"data", data}};
    };
  };
  // A standard template with one panel of 210 by 297 holding one text element, whose options carry
  // `key` set to the value under test; the name gets a new number on each call, as with goods.
  auto templateWith = [&](const char* key) {
    return [=, &n](const json& value) {
      json element = {{"options", {{"left", 10}, {"top", 10}, {key, value}}},
                      {"printElementType", {{"title", "文本"}, {"type", "text"}}}};
      return json{
          {"id", ""},
          {"data",
           {{"name", "模板" + std::to_string(++n)},
            {"type", "standard"},
            {"data",
             {{"panels", {{{"width", 210}, {"height", 297}, {"printElements", {element}}}}}}}}}};
    };
  };
  // This local name hides the member; it returns the count as text so that table counts and
  // saleDoc fit the same `stored` function type.
  auto rows = [this](const char* table) {
    return [=, this] { return std::to_string(this->rows(table)); };
  };
  // One stored text: the action, how to wrap a value into its request, how to read what is stored,
  // and whether wrong JSON types are checked too.
  struct Field {
    const char* what;
    const char* action;
    std::function<json(const json&)> data;
    std::function<std::string()> stored;
    bool typed;  // declared as text: a value of another JSON type is refused too
  } fields[] = {
      {"stock line goods name", "stock/orders/intoOrders",
       [this](const json& value) { return stockInLine("goods_name", value); }, rows("stock_orders"),
       true},
      {"sale's customer contact", "sales/orders/saveOrders", snapshot("contact"), rows("orders"),
       true},
      {"sale's customer address", "sales/orders/saveOrders", snapshot("address"), rows("orders"),
       true},
      {"sale's customer telephone", "sales/orders/saveOrders", snapshot("telephone"),
       rows("orders"), true},
      {"delivery contact", "sales/orders/updateOrders", delivery("contact"), saleDoc, true},
      {"delivery address", "sales/orders/updateOrders", delivery("address"), saleDoc, true},
      {"delivery telephone", "sales/orders/updateOrders", delivery("telephone"), saleDoc, true},
      {"goods category id", "goods/index/saveGoods", goodsWith("cids", false), rows("goods"), true},
      {"goods property value", "goods/index/saveGoods", goodsWith("", true), rows("goods"), true},
      {"template element field", "system/printer/saveTemplate", templateWith("field"),
       rows("print_template"), false},
      {"template element title", "system/printer/saveTemplate", templateWith("title"),
       rows("print_template"), false},
  };
  // The `s` suffix keeps the embedded NUL in the string. The others put a right-to-left override,
  // a zero-width space or a line separator inside the text, or a byte-order mark in front of it.
  const std::string hostile[] = {"甲\0乙"s, "甲\u202E乙", "甲\u200B乙", "甲\u2028乙", "\uFEFF甲乙"};
  // An object, an array, a number and a boolean: each is a JSON type other than text.
  const json wrongTypes[] = {json{{"text", "甲"}}, json::array({"甲"}), json(12), json(true)};
  for (const auto& f : fields) {
    // Only the message is checked here, by substring, so extra wording around it still passes;
    // what is stored must match before and after exactly.
    auto refused = [&](const json& value, const std::string& message) {
      auto before = f.stored();
      auto answer = call(f.action, f.data(value));
      EXPECT_NE(answer["message"].get<std::string>().find(message), std::string::npos)
          << f.what << " " << value.dump() << ": " << answer.dump();
      EXPECT_EQ(f.stored(), before) << f.what << " " << value.dump();
    };
    for (const auto& text : hostile) refused(text, "不能包含控制字符");
    // Template fields are false in `typed`, so only the hidden-character values are tried on them.
    if (f.typed)
      for (const auto& value : wrongTypes) refused(value, "参数格式错误");
    // Chinese, emoji (joined ones too) and spaces between words are text.
    for (const auto& text : {"张三", "李 四 😀", "👨‍👩‍👧 家"})
      EXPECT_EQ(call(f.action, f.data(text))["code"], 0) << f.what << " " << text;
  }
}

// Every list reads its keyword under one bound, the member and party lists' 50 characters: a
// search text of 50,001 bytes was more than the database takes for a pattern (HTTP 500), and
// most lists had no bound at all.
TEST_F(BusinessInput, EveryListRefusesAKeywordPastTheBound) {
  // Every list or export action that takes a keyword. Each is called with one too long and one at
  // the bound.
  const char* const lists[] = {
      "deliver/address/listAddress",
      "deliver/orders/listOrders",
      "deliver/template/listTemplate",
      "finance/account/listAccount",
      "finance/chargeoff/listOrders",
      "finance/dailyacc/listOrders",
      "finance/payment/exportOrders",
      "finance/payment/listOrders",
      "finance/receipt/exportOrders",
      "finance/receipt/listOrders",
      "finance/report/listStoreSettleStats",
      "finance/report/listSupplierSettleStats",
      "finance/settle/listStoreSettleStats",
      "finance/settle/listSupplierSettleStats",
      "finance/transfer/listOrders",
      "goods/brand/listBrand",
      "goods/category/listCategory",
      "goods/index/exportGoods",
      "goods/index/listGoods",
      "goods/props/listProps",
      "goods/units/listUnit",
      "organization/member/list",
      "organization/role/list",
      "purchase/orders/exportOrders",
      "purchase/orders/listOrders",
      "purchase/refund/exportOrders",
      "purchase/refund/listOrders",
      "sales/orders/exportOrders",
      "sales/orders/listOrders",
      "sales/refund/exportOrders",
      "sales/refund/listOrders",
      "sales/report/getSalesStatsData",
      "stock/goods/exportGoods",
      "stock/goods/listGoods",
      "stock/goods/listGoodsSkus",
      "stock/invetak/listOrders",
      "stock/orders/listOrders",
      "stock/trace/listBatch",
      "stock/trace/listSerialNo",
      "stock/transfer/listOrders",
      "stock/warehouse/list",
      "stock/warning/listBatchWarn",
      "stock/warning/listGoodsWarn",
      "store/index/exportStore",
      "store/index/listStore",
      "supplierv2/index/listSupplier",
      "system/dict/listDict",
      "system/printer/listPrinter",
      "system/printer/listTemplate",
      "system/setting/listBillNoSet",
  };
  // Fifty characters of 货, 150 bytes in UTF-8. Since this passes while 51 ASCII digits fail below,
  // the bound counts characters and not bytes.
  std::string atBound;
  for (std::size_t i = 0; i < 50; ++i) atBound += "货";
  // Sends the keyword under `key` with the first page of 10.
  auto search = [&](const char* action, const std::string& keyword, const char* key) {
    return call(action, {{key, keyword}, {"pageNo", 1}, {"pageSize", 10}});
  };
  for (const char* action : lists) {
    // 50,001 ASCII bytes, far past 50 characters, must be refused with the exact keyword-too-long
    // message and not fail in the database.
    EXPECT_EQ(search(action, std::string(50'001, 'a'), "keyword")["message"], "关键词过长")
        << action;
    EXPECT_EQ(search(action, atBound, "keyword")["code"], 0) << action;
  }
  // The sales list's number filter is a search text too.
  EXPECT_EQ(search("sales/orders/listOrders", std::string(51, '1'), "ordersNo")["message"],
            "关键词过长");
}

// A NUL in a keyword answered HTTP 500 (the full-text phrase refused it); any keyword answers
// a page.
TEST_F(BusinessInput, KeywordsOfAnyBytesAnswerAPage) {
  // The `s` suffix keeps the NULs in the keywords. The last one is quoted text with asterisks and
  // OR, checked on the goods and store lists.
  for (const auto& keyword : {"可乐\0"s, "\0\0\0"s, "可\0乐"s, "\x01\x02\x03"s, "\"*OR*\""s})
    for (const char* action : {"goods/index/listGoods", "store/index/listStore"}) {
      auto answer = call(action, {{"keyword", keyword}, {"pageNo", 1}, {"pageSize", 10}});
      EXPECT_EQ(answer["code"], 0) << action << " " << json(keyword).dump() << answer.dump();
    }
  // Sent without paging fields. A total of exactly 1 shows that the search after the NUL is
  // dropped still matches the company's goods instead of coming back empty.
  auto found = call("goods/index/listGoods", {{"keyword", "可\0乐"s}});
  EXPECT_EQ(found["data"]["total"], 1) << "the control character is dropped, the rest searched";
}

}  // namespace
