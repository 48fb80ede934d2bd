// Fills the demo company of a data folder for the settlement benchmarks, straight into the
// store: many customers with approved sales, refunds and receipts spread over two years (the
// arrears report's load), and one customer with 100 open orders and pending receipts that each
// settle all 100 (made through the engine's own checks), whose ids go to a file. The report's
// running totals are counted from the rows written; a PostgreSQL store is vacuumed and analysed.
//   pelor-bench-seed-settle --data DIR [--database postgresql://...] [--customers 10000]
//                           [--orders 1000000] [--receipts 300] --ids FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/company_calendar.h"
#include "core/crypto.h"
#include "finance/party_arrears.h"
#include "finance/settle_engine.h"
#include "seed_rows.h"

namespace {

using namespace pelor;
using bench::bulk;

using calendar::kDayMs;

std::string id(const char* kind, int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%019lld", kind, static_cast<long long>(n));
  return std::string(buf).substr(0, 24);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data, idsFile;
  std::string database;
  int64_t customers = 10000, orders = 1000000, receipts = 300;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--data") data = argv[i + 1];
    if (arg == "--database") database = argv[i + 1];
    if (arg == "--customers") customers = std::stoll(argv[i + 1]);
    if (arg == "--orders") orders = std::stoll(argv[i + 1]);
    if (arg == "--receipts") receipts = std::stoll(argv[i + 1]);
    if (arg == "--ids") idsFile = argv[i + 1];
  }
  if (data.empty() || idsFile.empty() || customers < 1) {
    std::cerr << "usage: pelor-bench-seed-settle --data DIR [--database URL] [--customers N] "
                 "[--orders N] [--receipts N] --ids FILE"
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
  auto now = clock.nowMs();

  bulk(*conn, "INSERT INTO store (_id, company_id, code, name, create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?, ?)", customers + 1, [&](int64_t i) -> store::Params {
         return {id("st", i),
                 c,
                 "KHS" + std::to_string(i),
                 i == customers ? std::string("压测结算客户") : "结算客户" + std::to_string(i),
                 now,
                 now};
       });
  // Nine sales to one refund, over two years, on every customer.
  bulk(*conn,
       "INSERT INTO orders (_id, company_id, orders_type, orders_no, orders_date, state, "
       "store_id, party_name, orders_total_money, create_time, update_time) VALUES",
       "(?, ?, ?, ?, ?, 1, ?, '', ?, ?, ?)", orders, [&](int64_t i) -> store::Params {
         bool refund = i % 10 == 9;
         return {id("or", i),
                 c,
                 std::string(refund ? "sales-refund" : "sales"),
                 "B" + std::to_string(i),
                 now - (i % 730) * kDayMs - i % 86'400'000,
                 id("st", i % customers),
                 int64_t{10000 + (i % 97) * 1000},
                 now,
                 now};
       });
  // One approved receipt per 20 orders.
  bulk(*conn,
       "INSERT INTO settle_orders (_id, company_id, orders_type, settle_type, orders_no, "
       "orders_date, state, biz_type, biz_id, account_id, actual_money, discount_money, "
       "create_time, update_time) VALUES",
       "(?, ?, 'receipt', ?, ?, ?, 1, 1, ?, '10', ?, ?, ?, ?)", orders / 20,
       [&](int64_t i) -> store::Params {
         return {id("sk", i),
                 c,
                 int64_t{i % 5 == 0 ? 30 : 10},
                 "B" + std::to_string(i),
                 now - (i % 730) * kDayMs,
                 id("st", i % customers),
                 int64_t{50000},
                 int64_t{i % 5 == 0 ? 0 : 1000},
                 now,
                 now};
       });

  // The approval benchmark: 100 open orders of one customer, large enough for every receipt.
  auto bench = id("st", customers);
  bulk(*conn,
       "INSERT INTO orders (_id, company_id, orders_type, orders_no, orders_date, state, "
       "store_id, party_name, orders_total_money, create_time, update_time) VALUES",
       "(?, ?, 'sales', ?, ?, 1, ?, '压测结算客户', ?, ?, ?)", 100,
       [&](int64_t i) -> store::Params {
         return {id("ob", i),
                 c,
                 "BENCH" + std::to_string(i),
                 now - i * 1000,
                 bench,
                 int64_t{1'000'000'000},
                 now,
                 now};
       });
  // The rows above went in around the engines: count their running totals once.
  store::inTransaction(*conn, store::Connection::TxMode::Write,
                       [&] { finance::rebuildArrears(*conn, c); });
  std::ofstream out(idsFile);
  finance::Person maker{company->ownerUid, "压测"};
  for (int64_t r = 0; r < receipts; ++r)
    store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
      finance::SettleInput in;
      in.type = finance::settleTypeOf(10);
      in.bizId = bench;
      in.ordersDate = now;
      in.accountCode = "10";
      for (int64_t i = 0; i < 100; ++i) {
        finance::SettleLineInput l;
        l.ordersId = id("ob", i);
        l.settle = 1000;
        in.lines.push_back(l);
      }
      in.actual = 90'000;
      in.discount = 10'000;
      finance::checkSettlement(*conn, c, in);
      out << finance::insertSettlement(*conn, c, in, maker, now) << "\n";
    });
  // Autovacuum analyses and vacuums a bulk load within a minute; done here, the timed calls
  // neither run beside it nor are planned without statistics.
  if (!database.empty()) conn->executeScript("VACUUM ANALYZE");
  std::cout << c << std::endl;
  return 0;
}
