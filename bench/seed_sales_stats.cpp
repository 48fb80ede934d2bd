// Fills the demo company for the sales statistics benchmark, straight into the store:
// customers, goods in categories and brands, four salespeople, and approved sales orders (one
// refund in twenty) of several lines each over a year; then books their statistics as the
// document actions would. Prints the company id and writes what the drill calls target, one
// "kind id" per line (store, goods, category, brand, member). A PostgreSQL store is analysed.
//   pelor-bench-seed-sales-stats --data DIR [--database postgresql://...] [--orders 100000]
//       [--lines 10] [--customers 10000] [--goods 2000] [--days 365] --targets FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/company_calendar.h"
#include "core/crypto.h"
#include "reports/sales_facts.h"
#include "seed_rows.h"

namespace {

using namespace pelor;
using bench::bulk;

using calendar::kDayMs;

std::string id(const char* kind, int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%022lld", kind, static_cast<long long>(n));
  return buf;
}

struct Shape {
  int64_t orders = 100000, lines = 10, customers = 10000, goods = 2000, days = 365;
};

// Line n of order i: its goods, base quantity and price per unit (tenths of a fen).
struct Line {
  int64_t goods, qty, price;
  bool gift;
};
Line lineOf(const Shape& s, int64_t i, int64_t n) {
  int64_t g = (i * 7 + n * 131) % s.goods;
  return {g, 1000 * (1 + (i + n) % 3), 10'000 + (g % 50) * 500, (i + n) % 50 == 0};
}
int64_t lineMoney(const Line& l) { return l.gift ? 0 : l.qty * l.price / 1000; }

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data, targetsFile;
  std::string database;
  Shape s;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--data") data = argv[i + 1];
    if (arg == "--database") database = argv[i + 1];
    if (arg == "--orders") s.orders = std::stoll(argv[i + 1]);
    if (arg == "--lines") s.lines = std::stoll(argv[i + 1]);
    if (arg == "--customers") s.customers = std::stoll(argv[i + 1]);
    if (arg == "--goods") s.goods = std::stoll(argv[i + 1]);
    if (arg == "--days") s.days = std::stoll(argv[i + 1]);
    if (arg == "--targets") targetsFile = argv[i + 1];
  }
  if (data.empty() || targetsFile.empty() || s.customers < 1 || s.goods < 20 || s.days < 1 ||
      s.lines < 1) {
    std::cerr << "usage: pelor-bench-seed-sales-stats --data DIR [--database URL] [--orders N] "
                 "[--lines N] [--customers N] [--goods N (≥ 20)] [--days N] --targets FILE"
              << std::endl;
    return 2;
  }
  crypto::init();
  SystemClock clock;
  auto owned = bench::openStore(data, database);
  auto conn = owned->acquire();
  auto company = bench::companyNamed(*conn);
  if (!company) throw std::runtime_error("no demo company");
  auto c = company->id;
  auto owner = company->ownerUid;
  auto now = clock.nowMs();

  bulk(*conn, "INSERT INTO store (_id, company_id, code, name, create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?, ?)", s.customers, [&](int64_t i) -> store::Params {
         return {id("st", i), c,  "KHT" + std::to_string(i), "统计客户" + std::to_string(i),
                 now,         now};
       });
  bulk(*conn, "INSERT INTO goods_category (_id, company_id, name, create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?)", 20, [&](int64_t i) -> store::Params {
         return {id("gc", i), c, "统计分类" + std::to_string(i), now, now};
       });
  bulk(*conn, "INSERT INTO goods_brand (_id, company_id, name, create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?)", 10, [&](int64_t i) -> store::Params {
         return {id("gb", i), c, "统计品牌" + std::to_string(i), now, now};
       });
  // A goods in every category; one in ten has no brand.
  bulk(*conn,
       "INSERT INTO goods (_id, company_id, code, name, cid, brand_id, unit, cost_price, "
       "create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?, ?, '个', ?, ?, ?)", s.goods, [&](int64_t i) -> store::Params {
         return {id("gd", i),
                 c,
                 "SPT" + std::to_string(i),
                 "统计商品" + std::to_string(i),
                 id("gc", i % 20),
                 i % 10 == 9 ? std::string() : id("gb", i % 10),
                 int64_t{6'000 + (i % 40) * 300},
                 now,
                 now};
       });
  bulk(*conn, "INSERT INTO member (_id, company_id, name, create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?)", 4, [&](int64_t i) -> store::Params {
         return {id("mb", i), c, "业务员" + std::to_string(i), now, now};
       });

  auto orderTotal = [&](int64_t i) {
    int64_t total = 0;
    for (int64_t n = 0; n < s.lines; ++n) total += lineMoney(lineOf(s, i, n));
    return total;
  };
  bulk(*conn,
       "INSERT INTO orders (_id, company_id, orders_type, orders_no, orders_date, state, "
       "store_id, party_name, create_uid, create_mid, goods_total_count, goods_total_money, "
       "orders_total_money, create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?, 1, ?, '', ?, ?, ?, ?, ?, ?, ?)", s.orders, [&](int64_t i) -> store::Params {
         auto total = orderTotal(i);
         return {id("so", i),
                 c,
                 std::string(i % 20 == 19 ? "sales-refund" : "sales"),
                 "TJ" + std::to_string(i),
                 now - (i % s.days) * kDayMs - (i % 1000) * 1000,
                 id("st", i % s.customers),
                 owner,
                 id("mb", i % 4),
                 int64_t{0},
                 total,
                 total,
                 now,
                 now};
       });
  bulk(*conn,
       "INSERT INTO orders_goods (line_id, company_id, orders_type, orders_id, seq, goods_id, "
       "goods_name, goods_unit, unit_scale, goods_cnt, base_cnt, goods_price, total_money, gift, "
       "cost_price) VALUES",
       "(?, ?, ?, ?, ?, ?, '', '个', 1000, ?, ?, ?, ?, ?, ?)", s.orders * s.lines,
       [&](int64_t k) -> store::Params {
         auto i = k / s.lines, n = k % s.lines;
         auto l = lineOf(s, i, n);
         return {id("ol", k),
                 c,
                 std::string(i % 20 == 19 ? "sales-refund" : "sales"),
                 id("so", i),
                 n,
                 id("gd", l.goods),
                 l.qty,
                 l.qty,
                 l.gift ? int64_t{0} : l.price,
                 lineMoney(l),
                 int64_t{l.gift},
                 int64_t{6'000 + (l.goods % 40) * 300}};
       });
  // The documents above went in around the engines: book their statistics as a live store
  // does, each order in a transaction of its own in the order of their dates. Booked in one
  // transaction, every day and month total would be rewritten thousands of times with none of
  // its old versions cleared, leaving tables many times the size a live store's are.
  std::vector<std::string> counted;
  for (auto& r :
       conn->query("SELECT _id FROM orders WHERE company_id = ? ORDER BY orders_date, _id", {c}))
    counted.push_back(r.takeText(0));
  for (const auto& ordersId : counted)
    store::inTransaction(*conn, store::Connection::TxMode::Write,
                         [&] { reports::trackSalesOrder(*conn, c, ordersId); });
  if (!database.empty()) conn->executeScript("VACUUM ANALYZE");
  std::ofstream(targetsFile) << "store " << id("st", 0) << "\ngoods " << id("gd", 0)
                             << "\ncategory " << id("gc", 0) << "\nbrand " << id("gb", 0)
                             << "\nmember " << id("mb", 0) << "\n";
  std::cout << c << std::endl;
  return 0;
}
