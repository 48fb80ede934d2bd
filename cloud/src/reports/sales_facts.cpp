/*
 * Keeps the sales fact tables in step with the stored orders. trackSalesOrder first forgets what
 * an order was booked as, by reading its sales_stats_order and sales_stats_goods rows, taking
 * those figures back out of sales_orders_day and the four goods total tables with sign −1, and
 * deleting the rows. It then books the order again from orders and orders_goods if it still
 * qualifies. Totals are changed by adding to them through store::bulk::accumulate, so a total
 * brought back to zero may keep its row; dumpSalesFacts leaves such rows out, so a booked history
 * and a rebuilt one compare equal.
 */
#include "reports/sales_facts.h"

#include <map>
#include <sstream>

#include "core/company_calendar.h"
#include "core/money.h"
#include "reports/company_days.h"
#include "store/bulk.h"

namespace pelor::reports {
namespace {

// What one order's lines of one goods add up to (tenths of a fen; thousandths of a base unit).
struct FactFigures {
  int64_t amount = 0, qty = 0, cost = 0, freeCost = 0;
};

// Who an order counts for and when.
struct Place {
  int64_t day = 0;
  bool refund = false;
  std::string memberKey, makerUid;
};

// The columns accumulate adds into, in the same order bookRollups appends the figures after each
// row's key.
const store::sql::Names kRollupFigures = {"sales_amount", "sales_qty", "refund_amount",
                                          "refund_qty",   "cost",      "free_cost"};

// Adds (sign +1) or takes back (−1) an order's goods in the day and month totals, the members'
// and the company's.
void bookRollups(store::Connection& conn, const std::string& companyId, const Place& at,
                 const std::map<std::string, FactFigures>& goods, int sign) {
  // An order without lines has no goods rows to add or take back.
  if (goods.empty()) return;
  // Four passes: member day, company day, member month and company month totals. Each pass writes
  // all of the order's goods to one table in a single bulk call.
  for (bool month : {false, true})
    for (bool member : {true, false}) {
      std::vector<store::Params> rows;
      rows.reserve(goods.size());
      for (const auto& [goodsId, g] : goods) {
        // A refund books into the refund columns and its cost counts negative, as in the schema's
        // fill. For example, taking back a refund (sign −1) gives sales 0, refund −1 and costSign
        // +1, so refund_amount drops by g.amount and cost rises by g.cost.
        int64_t sales = at.refund ? 0 : sign, refund = at.refund ? sign : 0;
        int64_t costSign = at.refund ? -sign : sign;
        // The values must follow the order of `columns` built below: company_id, period, then
        // member_key and maker_uid only for member tables, then goods_id, then the figures.
        store::Params row{companyId, month ? calendar::monthOf(at.day) : at.day};
        if (member) row.insert(row.end(), {at.memberKey, at.makerUid});
        row.insert(row.end(), {goodsId, sales * g.amount, sales * g.qty, refund * g.amount,
                               refund * g.qty, costSign * g.cost, costSign * g.freeCost});
        rows.push_back(std::move(row));
      }
      const char* period = month ? "month" : "day";
      store::sql::Names key = {"company_id", period};
      if (member) key.insert(key.end(), {"member_key", "maker_uid"});
      key.push_back("goods_id");
      auto columns = key;
      columns.insert(columns.end(), kRollupFigures.begin(), kRollupFigures.end());
      auto table = std::string(member ? "sales_goods_" : "sales_goods_total_") + period;
      store::bulk::accumulate(conn, table, columns, key, kRollupFigures, std::move(rows));
    }
}

// The figures of an order as kept in its row of sales_stats_order.
const store::sql::Names kBookedOrderFigures = {"amount", "goods_money", "discount", "fee",
                                               "qty",    "cost",        "free_cost"};

// Adds (sign +1) or takes back (−1) an order's figures in its day's totals.
void bookOrderDay(store::Connection& conn, const std::string& companyId, const Place& at,
                  const std::vector<int64_t>& figures, int sign) {
  // "orders" receives the sign itself, so a day's count rises by one per booked order and falls by
  // one per order taken back. The figures must come in kBookedOrderFigures order, which both
  // forget and book use.
  store::Params row{companyId,          at.day,       at.memberKey, at.makerUid,
                    int64_t{at.refund}, int64_t{sign}};
  for (auto f : figures) row.push_back(sign * f);
  store::sql::Names key = {"company_id", "day", "member_key", "maker_uid", "refund"};
  auto added = kBookedOrderFigures;
  added.insert(added.begin(), "orders");
  auto columns = key;
  columns.insert(columns.end(), added.begin(), added.end());
  store::bulk::accumulate(conn, "sales_orders_day", columns, key, added, {std::move(row)});
}

void forget(store::Connection& conn, const std::string& companyId, const std::string& ordersId) {
  auto old = conn.queryOne(
      "SELECT day, refund, member_key, maker_uid, amount, goods_money, discount, fee, qty, cost, "
      "free_cost FROM sales_stats_order WHERE company_id = ? AND orders_id = ?",
      {companyId, ordersId});
  // No fact row means the order was never booked, so there is nothing to undo.
  if (!old) return;
  Place at{old->integer("day"), old->integer("refund") != 0, old->text("member_key"),
           old->text("maker_uid")};
  std::vector<int64_t> figures;
  for (auto c : kBookedOrderFigures) figures.push_back(old->integer(std::string(c)));
  bookOrderDay(conn, companyId, at, figures, -1);
  std::map<std::string, FactFigures> goods;
  // The goods rows are looked up by the key prefix (company_id, day, orders_id), with the day
  // taken from the order's own row.
  for (const auto& r :
       conn.query("SELECT goods_id, amount, qty, cost, free_cost FROM sales_stats_goods WHERE "
                  "company_id = ? AND day = ? AND orders_id = ?",
                  {companyId, at.day, ordersId}))
    goods[r.text("goods_id")] = {r.integer("amount"), r.integer("qty"), r.integer("cost"),
                                 r.integer("free_cost")};
  // The totals are taken back before the goods rows that hold the figures are deleted.
  bookRollups(conn, companyId, at, goods, -1);
  conn.execute("DELETE FROM sales_stats_goods WHERE company_id = ? AND day = ? AND orders_id = ?",
               {companyId, at.day, ordersId});
  conn.execute("DELETE FROM sales_stats_order WHERE company_id = ? AND orders_id = ?",
               {companyId, ordersId});
}

void book(store::Connection& conn, const std::string& companyId, const std::string& ordersId) {
  auto o = conn.queryOne(
      "SELECT orders_type, orders_date, store_id, create_mid, create_uid, orders_total_money, "
      "goods_total_money, orders_discount_money, orders_extend_fee FROM orders WHERE company_id "
      "= ? AND _id = ? AND orders_type IN ('sales', 'sales-refund') AND state >= 1 AND void = 0",
      {companyId, ordersId});
  // Only live, approved sales and refunds count, using the same filter as the schema fill and
  // rebuildSalesFacts. For any other document nothing is booked, so after forget it counts for
  // nothing.
  if (!o) return;
  // A sale made before members had ids counts for its maker's login.
  auto mid = o->text("create_mid");
  Place at{calendar::companyDay(o->integer("orders_date")),
           o->text("orders_type") == "sales-refund", mid.empty() ? o->text("create_uid") : mid,
           o->text("create_uid")};
  std::map<std::string, FactFigures> goods;
  FactFigures all;
  for (const auto& l :
       conn.query("SELECT goods_id, gift, goods_price, total_money, base_cnt, cost_price FROM "
                  "orders_goods WHERE company_id = ? AND orders_id = ?",
                  {companyId, ordersId})) {
    // The cost recorded when the order was approved; gifts and free lines are kept apart, as a
    // setting may count them at no cost.
    auto cost = money::mulDiv(l.integer("base_cnt"), l.integer("cost_price"), 1000);
    // A line's cost is added both to cost and, if it is a gift or priced at zero, to freeCost.
    // This lets the report subtract freeCost when the company counts such lines at no cost.
    bool free = l.integer("gift") != 0 || l.integer("goods_price") == 0;
    // Several lines of the same goods in one order merge into one entry, giving one
    // sales_stats_goods row per goods.
    auto& g = goods[l.text("goods_id")];
    // Each line adds to its goods' figures and to the whole order's figures.
    for (auto* f : {&g, &all}) {
      f->amount += l.integer("total_money");
      f->qty += l.integer("base_cnt");
      f->cost += cost;
      if (free) f->freeCost += cost;
    }
  }
  // The money figures come from the order header, while quantity and costs are the sums over its
  // lines. The order of the values must match kBookedOrderFigures.
  std::vector<int64_t> figures = {o->integer("orders_total_money"),
                                  o->integer("goods_total_money"),
                                  o->integer("orders_discount_money"),
                                  o->integer("orders_extend_fee"),
                                  all.qty,
                                  all.cost,
                                  all.freeCost};
  conn.execute(
      "INSERT INTO sales_stats_order (company_id, day, orders_id, refund, store_id, member_key, "
      "maker_uid, amount, goods_money, discount, fee, qty, cost, free_cost) VALUES (?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {companyId, at.day, ordersId, int64_t{at.refund}, o->text("store_id"), at.memberKey,
       at.makerUid, figures[0], figures[1], figures[2], figures[3], figures[4], figures[5],
       figures[6]});
  bookOrderDay(conn, companyId, at, figures, 1);
  std::vector<store::Params> rows;
  for (const auto& [goodsId, g] : goods)
    rows.push_back({companyId, at.day, ordersId, goodsId, int64_t{at.refund}, o->text("store_id"),
                    at.memberKey, at.makerUid, g.amount, g.qty, g.cost, g.freeCost});
  store::bulk::insert(conn, "sales_stats_goods",
                      {"company_id", "day", "orders_id", "goods_id", "refund", "store_id",
                       "member_key", "maker_uid", "amount", "qty", "cost", "free_cost"},
                      std::move(rows));
  bookRollups(conn, companyId, at, goods, 1);
}

}  // namespace

void trackSalesOrder(store::Connection& conn, const std::string& companyId,
                     const std::string& ordersId) {
  // forget must run first. It reads the old row before book inserts a new one under the same
  // company and order id, which the unique index sales_stats_order_id allows only once. For
  // example, if an order's date moves from day 19800 to 19801, forget takes the figures out of day
  // 19800 and book adds them to day 19801.
  forget(conn, companyId, ordersId);
  book(conn, companyId, ordersId);
}

void rebuildSalesFacts(store::Connection& conn, const std::string& companyId) {
  // Every total table is cleared along with the fact rows, so the bookings that follow need no
  // taking back.
  for (const char* table :
       {"sales_stats_order", "sales_stats_goods", "sales_goods_day", "sales_goods_month",
        "sales_goods_total_day", "sales_goods_total_month", "sales_orders_day"})
    conn.execute(std::string("DELETE FROM ") + table + " WHERE company_id = ?", {companyId});
  for (const auto& r :
       conn.query("SELECT _id FROM orders WHERE company_id = ? AND orders_type IN ('sales', "
                  "'sales-refund') AND state >= 1 AND void = 0",
                  {companyId}))
    book(conn, companyId, r.text("_id"));
}

std::string dumpSalesFacts(store::Connection& conn, const std::string& companyId) {
  std::ostringstream out;
  // Every column of every row, as the text of its value.
  auto dump = [&](const std::string& sql, std::size_t columns) {
    for (const auto& r : conn.query(sql, {companyId})) {
      for (std::size_t i = 0; i < columns; ++i) {
        const auto& v = r.valueAt(i);
        // Only integer and text values are written, each followed by a space; a value of any other
        // kind writes nothing.
        if (const auto* n = std::get_if<int64_t>(&v)) out << *n << ' ';
        if (const auto* s = std::get_if<std::string>(&v)) out << *s << ' ';
      }
      out << '\n';
    }
  };
  // The column count given to dump must match the length of the select list, or the row is cut
  // short or read past its end.
  dump(
      "SELECT day, orders_id, refund, store_id, member_key, maker_uid, amount, goods_money, "
      "discount, fee, qty, cost, free_cost FROM sales_stats_order WHERE company_id = ? ORDER BY "
      "orders_id",
      13);
  dump(
      "SELECT day, orders_id, goods_id, refund, store_id, member_key, maker_uid, amount, qty, "
      "cost, free_cost FROM sales_stats_goods WHERE company_id = ? ORDER BY orders_id, goods_id",
      11);
  // Totals that went back to nothing are the same as no row.
  dump(
      "SELECT day, member_key, maker_uid, refund, orders, amount, goods_money, discount, fee, "
      "qty, cost, free_cost FROM sales_orders_day WHERE company_id = ? AND (orders <> 0 OR amount "
      "<> 0 OR goods_money <> 0 OR discount <> 0 OR fee <> 0 OR qty <> 0 OR cost <> 0 OR "
      "free_cost <> 0) ORDER BY day, member_key, maker_uid, refund",
      12);
  for (std::string table : {"sales_goods_day", "sales_goods_month", "sales_goods_total_day",
                            "sales_goods_total_month"}) {
    // The company total tables have no member columns; selecting two empty strings in their place
    // gives every total line the same 10 fields.
    auto period = table.ends_with("day") ? "day" : "month";
    bool member = !table.starts_with("sales_goods_total_");
    dump("SELECT " + std::string(period) + (member ? ", member_key, maker_uid" : ", '', ''") +
             ", goods_id, sales_amount, sales_qty, refund_amount, refund_qty, cost, free_cost "
             "FROM " +
             table +
             " WHERE company_id = ? AND (sales_amount <> 0 OR sales_qty <> 0 OR refund_amount <> 0 "
             "OR refund_qty <> 0 OR cost <> 0 OR free_cost <> 0) ORDER BY " +
             period + (member ? ", member_key, maker_uid" : "") + ", goods_id",
         10);
  }
  return out.str();
}

}  // namespace pelor::reports
