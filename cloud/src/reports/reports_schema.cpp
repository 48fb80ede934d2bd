// The sales statistics' figures (reports/sales_facts.h): their tables, and their first fill
// from the documents already stored.
#include "reports/reports_schema.h"

#include <regex>
#include <string>

namespace pelor::reports {
namespace {

using store::Sql;

// The fact tables are read by day ranges: on SQLite they are kept in the order of their key
// (WITHOUT ROWID, written where `text` says @clustered), so a range is read from consecutive
// pages instead of a row lookup per index entry.
Sql clustered(const std::string& text) {
  auto with = [&](const char* words) {
    return std::regex_replace(text, std::regex("@clustered"), words);
  };
  return {.sqlite = with(" WITHOUT ROWID"), .postgres = with("")};
}

// The goods' totals of each member and maker per day or month (`period`).
std::string memberGoodsTotals(const std::string& period) {
  auto table = "sales_goods_" + period;
  return "CREATE TABLE " + table + " (\n  company_id TEXT NOT NULL,\n  " + period +
         " BIGINT NOT NULL,\n  member_key TEXT NOT NULL,\n  maker_uid TEXT NOT NULL,\n  goods_id "
         "TEXT NOT NULL,\n  sales_amount BIGINT NOT NULL,\n  sales_qty BIGINT NOT NULL,\n  "
         "refund_amount BIGINT NOT NULL,\n  refund_qty BIGINT NOT NULL,\n  cost BIGINT NOT NULL,\n "
         " "
         "free_cost BIGINT NOT NULL,\n  PRIMARY KEY (company_id, " +
         period + ", member_key, maker_uid, goods_id)\n)@clustered;\nCREATE INDEX " + table +
         "_goods ON " + table + "(company_id, goods_id, " + period + ");\n";
}

// The facts of each order and line, and the goods' totals per member and day or month.
Sql tables() {
  return clustered(R"SQL(
CREATE TABLE sales_stats_order (
  company_id TEXT NOT NULL,
  day BIGINT NOT NULL,
  orders_id TEXT NOT NULL,
  refund BIGINT NOT NULL,
  store_id TEXT NOT NULL,
  member_key TEXT NOT NULL,
  maker_uid TEXT NOT NULL,
  amount BIGINT NOT NULL,
  goods_money BIGINT NOT NULL,
  discount BIGINT NOT NULL,
  fee BIGINT NOT NULL,
  qty BIGINT NOT NULL,
  cost BIGINT NOT NULL,
  free_cost BIGINT NOT NULL,
  PRIMARY KEY (company_id, day, orders_id)
)@clustered;
CREATE UNIQUE INDEX sales_stats_order_id ON sales_stats_order(company_id, orders_id);
CREATE INDEX sales_stats_order_store ON sales_stats_order(company_id, store_id, day);
CREATE INDEX sales_stats_order_member ON sales_stats_order(company_id, member_key, day);
CREATE TABLE sales_stats_goods (
  company_id TEXT NOT NULL,
  day BIGINT NOT NULL,
  orders_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  refund BIGINT NOT NULL,
  store_id TEXT NOT NULL,
  member_key TEXT NOT NULL,
  maker_uid TEXT NOT NULL,
  amount BIGINT NOT NULL,
  qty BIGINT NOT NULL,
  cost BIGINT NOT NULL,
  free_cost BIGINT NOT NULL,
  PRIMARY KEY (company_id, day, orders_id, goods_id)
)@clustered;
CREATE INDEX sales_stats_goods_store ON sales_stats_goods(company_id, store_id, day);
CREATE INDEX sales_stats_goods_goods ON sales_stats_goods(company_id, goods_id, day);
)SQL" + memberGoodsTotals("day") +
                   memberGoodsTotals("month"));
}

// A line's cost at the cost recorded on approval: base quantity × cost per base unit, rounded
// half away from zero to a tenth of a fen.
constexpr const char* kLineCost =
    "((l.base_cnt * l.cost_price + CASE WHEN l.base_cnt * l.cost_price < 0 THEN -500 ELSE 500 "
    "END) / 1000)";

// The approved live sales and refunds already stored, company day = China Standard Time.
Sql fill(const std::string& monthOfDay) {
  std::string cost = kLineCost;
  std::string free = "CASE WHEN l.gift <> 0 OR l.goods_price = 0 THEN " + cost + " ELSE 0 END";
  auto lines = [](const std::string& what) {
    return "COALESCE((SELECT SUM(" + what +
           ") FROM orders_goods l WHERE l.company_id = o.company_id AND l.orders_id = o._id), 0)";
  };
  return Sql::both(
      "INSERT INTO sales_stats_order (company_id, day, orders_id, refund, store_id, member_key, "
      "maker_uid, amount, goods_money, discount, fee, qty, cost, free_cost) SELECT o.company_id, "
      "(o.orders_date + 28800000) / 86400000, o._id, CASE WHEN o.orders_type = 'sales-refund' "
      "THEN 1 ELSE 0 END, o.store_id, CASE WHEN o.create_mid <> '' THEN o.create_mid ELSE "
      "o.create_uid END, o.create_uid, o.orders_total_money, o.goods_total_money, "
      "o.orders_discount_money, o.orders_extend_fee, " +
      lines("l.base_cnt") + ", " + lines(cost) + ", " + lines(free) +
      " FROM orders o WHERE o.orders_type IN ('sales', 'sales-refund') AND o.state >= 1 AND "
      "o.void = 0;\n"
      "INSERT INTO sales_stats_goods (company_id, day, orders_id, goods_id, refund, store_id, "
      "member_key, maker_uid, amount, qty, cost, free_cost) SELECT f.company_id, f.day, "
      "f.orders_id, l.goods_id, f.refund, f.store_id, f.member_key, f.maker_uid, "
      "SUM(l.total_money), SUM(l.base_cnt), SUM(" +
      cost + "), SUM(" + free +
      ") FROM sales_stats_order f JOIN orders_goods l ON l.company_id = f.company_id AND "
      "l.orders_id = f.orders_id GROUP BY f.company_id, f.day, f.orders_id, l.goods_id, "
      "f.refund, f.store_id, f.member_key, f.maker_uid;\n"
      "INSERT INTO sales_goods_day (company_id, day, member_key, maker_uid, goods_id, "
      "sales_amount, sales_qty, refund_amount, refund_qty, cost, free_cost) SELECT company_id, "
      "day, member_key, maker_uid, goods_id, SUM(CASE WHEN refund = 0 THEN amount ELSE 0 END), "
      "SUM(CASE WHEN refund = 0 THEN qty ELSE 0 END), SUM(CASE WHEN refund = 1 THEN amount ELSE "
      "0 END), SUM(CASE WHEN refund = 1 THEN qty ELSE 0 END), SUM(CASE WHEN refund = 1 THEN "
      "-cost ELSE cost END), SUM(CASE WHEN refund = 1 THEN -free_cost ELSE free_cost END) FROM "
      "sales_stats_goods GROUP BY company_id, day, member_key, maker_uid, goods_id;\n"
      "INSERT INTO sales_goods_month (company_id, month, member_key, maker_uid, goods_id, "
      "sales_amount, sales_qty, refund_amount, refund_qty, cost, free_cost) SELECT company_id, "
      "month, member_key, maker_uid, goods_id, SUM(sales_amount), SUM(sales_qty), "
      "SUM(refund_amount), SUM(refund_qty), SUM(cost), SUM(free_cost) FROM (SELECT *, " +
      monthOfDay +
      " AS month FROM sales_goods_day) d GROUP BY company_id, month, member_key, maker_uid, "
      "goods_id;\n");
}

// The goods' day and month totals of the whole company, without the member columns: the reports
// of everyone's documents read these, a fraction of the rows. Reads narrowed to some goods go
// through indexes that hold every column they read.
Sql companyTotals() {
  std::string out;
  for (std::string p : {"day", "month"}) {
    auto table = "sales_goods_total_" + p;
    out += "CREATE TABLE " + table + " (\n  company_id TEXT NOT NULL,\n  " + p +
           " BIGINT NOT NULL,\n  goods_id TEXT NOT NULL,\n  sales_amount BIGINT NOT NULL,\n  "
           "sales_qty BIGINT NOT NULL,\n  refund_amount BIGINT NOT NULL,\n  refund_qty BIGINT "
           "NOT NULL,\n  cost BIGINT NOT NULL,\n  free_cost BIGINT NOT NULL,\n  PRIMARY KEY "
           "(company_id, " +
           p + ", goods_id)\n)@clustered;\nCREATE INDEX " + table + "_goods ON " + table +
           "(company_id, goods_id, " + p +
           ", sales_amount, sales_qty, refund_amount, refund_qty, cost, free_cost);\n";
  }
  return clustered(out +
                   "DROP INDEX sales_stats_goods_goods;\n"
                   "CREATE INDEX sales_stats_goods_goods ON sales_stats_goods(company_id, "
                   "goods_id, day, refund, store_id, member_key, maker_uid, amount, qty, cost, "
                   "free_cost);\n");
}

// Their first fill, from the members' totals.
Sql companyTotalsFill() {
  std::string out;
  for (std::string p : {"day", "month"})
    out += "INSERT INTO sales_goods_total_" + p + " (company_id, " + p +
           ", goods_id, sales_amount, sales_qty, refund_amount, refund_qty, cost, free_cost) "
           "SELECT company_id, " +
           p +
           ", goods_id, SUM(sales_amount), SUM(sales_qty), SUM(refund_amount), SUM(refund_qty), "
           "SUM(cost), SUM(free_cost) FROM sales_goods_" +
           p + " GROUP BY company_id, " + p + ", goods_id;\n";
  return Sql::both(out);
}

// The counted orders' figures per company day, member, maker and side: the reports of members
// and of the whole company read a few thousand of these instead of every order of the period.
Sql orderDays() {
  return clustered(R"SQL(
CREATE TABLE sales_orders_day (
  company_id TEXT NOT NULL,
  day BIGINT NOT NULL,
  member_key TEXT NOT NULL,
  maker_uid TEXT NOT NULL,
  refund BIGINT NOT NULL,
  orders BIGINT NOT NULL,
  amount BIGINT NOT NULL,
  goods_money BIGINT NOT NULL,
  discount BIGINT NOT NULL,
  fee BIGINT NOT NULL,
  qty BIGINT NOT NULL,
  cost BIGINT NOT NULL,
  free_cost BIGINT NOT NULL,
  PRIMARY KEY (company_id, day, member_key, maker_uid, refund)
)@clustered;
)SQL");
}

// Their first fill, from the orders' figures.
Sql orderDaysFill() {
  return Sql::both(
      "INSERT INTO sales_orders_day (company_id, day, member_key, maker_uid, refund, orders, "
      "amount, goods_money, discount, fee, qty, cost, free_cost) SELECT company_id, day, "
      "member_key, maker_uid, refund, COUNT(*), SUM(amount), SUM(goods_money), SUM(discount), "
      "SUM(fee), SUM(qty), SUM(cost), SUM(free_cost) FROM sales_stats_order GROUP BY company_id, "
      "day, member_key, maker_uid, refund;\n");
}

// The orders' figures in customer order (PostgreSQL): the customer report adds them up as it
// reads them from this index alone, where hashing ten thousand customers' sums took twice as
// long. SQLite adds the rows up in the server.
Sql storeSums() {
  return {.sqlite = "",
          .postgres =
              "CREATE INDEX sales_stats_order_store_sums ON sales_stats_order(company_id, "
              "store_id, refund, day) INCLUDE (amount, goods_money, discount, fee, qty, "
              "cost, free_cost);\n"};
}

}  // namespace

std::vector<store::Step> schemaSteps() {
  auto sqliteFill = fill("CAST(strftime('%Y%m', day * 86400, 'unixepoch') AS INTEGER)");
  auto postgresFill =
      fill("CAST(to_char(DATE '1970-01-01' + CAST(day AS INTEGER), 'YYYYMM') AS BIGINT)");
  return {
      // The sales statistics' figures: one row per counted order, per its goods, and the goods'
      // totals per day and month, filled from the documents already stored.
      {27, {tables(), Sql{.sqlite = sqliteFill.sqlite, .postgres = postgresFill.postgres}}},
      // The company's goods totals without the member columns, and covering goods indexes.
      {34, {companyTotals(), companyTotalsFill()}},
      // The orders' figures per day and member.
      {36, {orderDays(), orderDaysFill()}},
      // The orders' figures by customer, for the customer report.
      {37, {storeSums()}},
  };
}

}  // namespace pelor::reports
