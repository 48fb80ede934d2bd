// Fills the demo company of a data folder with many sales orders, through the same code that
// stores a saved order, and writes the request bodies the order benchmarks send: a new order of
// 350 lines, a list query with a date range and a customer, the read of a stored order of 350
// lines, and the list as the full query form sends it (a quarter in ms, states, settle states
// and the salesperson).
//   pelor-bench-seed-orders --data DIR [--database postgresql://...] [--count 100000]
//                           --save-body FILE --list-body FILE --get-body FILE --filter-body FILE
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include "core/clock.h"
#include "core/company_calendar.h"
#include "core/crypto.h"
#include "core/money.h"
#include "documents/order_kind.h"
#include "documents/order_store.h"
#include "seed_rows.h"

namespace {

using nlohmann::json;
using namespace pelor;

using calendar::kDayMs;

struct Company {
  std::string id, ownerUid, ownerMid, ownerName;
  std::vector<std::string> customers;
  std::vector<std::pair<std::string, std::string>> goods;  // id, base unit
};

Company demo(store::Connection& conn) {
  auto company = bench::companyNamed(conn);
  if (!company) throw std::runtime_error("no demo company");
  Company c{company->id, company->ownerUid, "", "", {}, {}};
  auto owner = conn.queryOne("SELECT _id, name FROM member WHERE company_id = ? AND user_id = ?",
                             {c.id, c.ownerUid});
  c.ownerMid = owner->text("_id");
  c.ownerName = owner->text("name");
  for (const auto& r : conn.query("SELECT _id FROM store WHERE company_id = ? AND deleted = 0 "
                                  "ORDER BY create_time, _id LIMIT 50",
                                  {c.id}))
    c.customers.push_back(r.text("_id"));
  for (const auto& r : conn.query("SELECT _id, unit FROM goods WHERE company_id = ? AND "
                                  "deleted = 0 ORDER BY create_time, _id LIMIT 350",
                                  {c.id}))
    c.goods.emplace_back(r.text("_id"), r.text("unit"));
  if (c.customers.empty() || c.goods.size() < 350)
    throw std::runtime_error("seed customers and goods first");
  return c;
}

documents::OrderInput sample(const Company& c, int i, int64_t now) {
  documents::OrderInput in;
  in.partyId = c.customers[static_cast<std::size_t>(i) % c.customers.size()];
  in.ordersDate = now - (i % 365) * kDayMs - i % 1000;
  for (int n = 0; n < 2; ++n) {
    documents::OrderLine l;
    const auto& [goodsId, unit] = c.goods[static_cast<std::size_t>(i * 2 + n) % c.goods.size()];
    l.goodsId = goodsId;
    l.unit = unit;
    l.cnt = 1000 * (1 + n);
    l.baseCnt = l.cnt;
    l.price = 12500;
    l.totalMoney = documents::lineAmount(l.cnt, l.price);
    l.doc = json{{"goods_id", goodsId}, {"goods_name", "商品"}, {"goods_unit", unit}}.dump();
    in.totals.count += l.cnt;
    in.totals.goods += l.totalMoney;
    in.lines.push_back(std::move(l));
  }
  in.totals.total = in.totals.goods;
  in.doc = {
      {"store", {{"_id", in.partyId}}}, {"remark", ""}, {"orders_extend_fees", json::array()}};
  return in;
}

// The quantity and unit price of line `i` of the 350-line orders.
int64_t bigCnt(std::size_t i) { return 1000 * static_cast<int64_t>(1 + i % 5); }
int64_t bigPrice(std::size_t i) { return 1000 + 5 * static_cast<int64_t>(i); }

// A stored order of 350 priced lines, as the order read benchmark finds it.
documents::OrderInput bigOrder(const Company& c, int64_t now) {
  documents::OrderInput in;
  in.partyId = c.customers.front();
  in.ordersDate = now;
  for (std::size_t i = 0; i < 350; ++i) {
    documents::OrderLine l;
    std::tie(l.goodsId, l.unit) = c.goods[i];
    l.goodsName = "商品" + std::to_string(i);
    l.cnt = l.baseCnt = bigCnt(i);
    l.price = bigPrice(i);
    l.totalMoney = documents::lineAmount(l.cnt, l.price);
    l.doc = json{{"goods_spec", ""}, {"remark", ""}}.dump();
    in.totals.count += l.cnt;
    in.totals.goods += l.totalMoney;
    in.lines.push_back(std::move(l));
  }
  in.totals.total = in.totals.goods;
  in.doc = {{"store", {{"_id", in.partyId}, {"name", "客户"}}},
            {"remark", ""},
            {"orders_extend_fees", json::array()}};
  return in;
}

// A new order of 350 priced lines whose totals agree; "{seq}" varies per request.
json saveBody(const Company& c, int64_t now) {
  json lines = json::array();
  int64_t goods = 0, count = 0;
  for (std::size_t i = 0; i < 350; ++i) {
    int64_t cnt = bigCnt(i), price = bigPrice(i);
    lines.push_back({{"goods_id", c.goods[i].first},
                     {"goods_name", "商品" + std::to_string(i)},
                     {"goods_unit", c.goods[i].second},
                     {"goods_cnt", money::storedToQty(cnt)},
                     {"goods_price", money::storedToFen(price)},
                     {"total_money", money::storedToFen(documents::lineAmount(cnt, price))},
                     {"remark", ""}});
    goods += documents::lineAmount(cnt, price);
    count += cnt;
  }
  return {{"ordersId", ""},
          {"data",
           {{"store_id", c.customers.front()},
            {"store", {{"_id", c.customers.front()}}},
            {"orders_date", now},
            {"remark", "压测 {seq}"},
            {"orders_goods", lines},
            {"goods_total_count", money::storedToQty(count)},
            {"goods_original_money", 0},
            {"goods_discount_money", 0},
            {"goods_total_money", money::storedToFen(goods)},
            {"orders_extend_fee", 0},
            {"orders_discount_money", 0},
            {"orders_total_money", money::storedToFen(goods)}}}};
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data, saveFile, listFile, getFile, filterFile;
  std::string database;
  int count = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--data") data = argv[i + 1];
    if (arg == "--database") database = argv[i + 1];
    if (arg == "--count") count = std::stoi(argv[i + 1]);
    if (arg == "--save-body") saveFile = argv[i + 1];
    if (arg == "--list-body") listFile = argv[i + 1];
    if (arg == "--get-body") getFile = argv[i + 1];
    if (arg == "--filter-body") filterFile = argv[i + 1];
  }
  if (data.empty() || saveFile.empty() || listFile.empty() || getFile.empty() ||
      filterFile.empty()) {
    std::cerr << "usage: pelor-bench-seed-orders --data DIR [--database URL] [--count N] "
                 "--save-body FILE --list-body FILE --get-body FILE --filter-body FILE"
              << std::endl;
    return 2;
  }
  crypto::init();
  SystemClock clock;
  auto owned = bench::openStore(data, database);
  auto conn = owned->acquire();
  auto c = demo(*conn);
  auto now = clock.nowMs();
  const auto& kind = *documents::kindOfType("sales");
  documents::Maker maker{c.ownerUid, c.ownerName, c.ownerMid, c.ownerName};
  for (int from = 0; from < count; from += 1000)
    store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
      for (int i = from; i < std::min(count, from + 1000); ++i)
        documents::insertOrder(*conn, kind, c.id, sample(c, i, now), "客户", maker, now);
    });
  std::ofstream(saveFile) << saveBody(c, now).dump();
  std::string big;
  store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
    big = documents::insertOrder(*conn, kind, c.id, bigOrder(c, now), "客户", maker, now);
  });
  std::ofstream(getFile) << json{{"ordersId", big}}.dump();
  // The full query form: the last 90 days as the range picker gives them (ms), the orders still
  // to approve or stock out, not settled in full, made or sold by the owner; the first page.
  std::ofstream(filterFile) << json{{"startDay", now - 90 * kDayMs},
                                    {"endDay", now},
                                    {"state", {0, 1}},
                                    {"settleState", {0, 1}},
                                    {"memberIds", {c.ownerMid}},
                                    {"pageNo", 1},
                                    {"pageSize", 10},
                                    {"origin", "pc"}}
                                   .dump();
  // The last 30 days of the first customer: about 80 of its 2,000 orders.
  auto day = [&](int64_t ms) {
    auto t = std::chrono::floor<std::chrono::days>(std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(ms + 8 * 3'600'000)));
    std::chrono::year_month_day ymd(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return std::string(buf);
  };
  std::ofstream(listFile) << json{
      {"startDay", day(now - 29 * kDayMs)},
      {"endDay", day(now)},
      {"storeId", c.customers.front()},
      {"pageNo", 1},
      {"pageSize", 20}}.dump();
  // Autovacuum gathers PostgreSQL's statistics and marks the loaded pages all-visible a minute
  // or so after a load, and only then may a count read an index alone; the calls are measured
  // right after this seed, so do its work now (SQLite keeps neither).
  if (!database.empty()) conn->executeScript("VACUUM ANALYZE");
  return 0;
}
