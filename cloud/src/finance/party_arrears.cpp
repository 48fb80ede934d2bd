/*
 * Turns orders and money documents into signed per-party amounts and keeps them in month and year
 * total tables. orderEntry and moneyEntry decide what one document contributes in its current row.
 * track compares that contribution before and after a change and books the difference into both
 * tables through upserts that add to existing rows. recountArrears derives the same totals
 * straight from the documents, and yearsOf rolls them up. storedArrears reads the tables back in
 * the same shape, and rebuildArrears deletes a company's rows and rewrites them from a recount.
 */
#include "finance/party_arrears.h"

#include "core/company_calendar.h"

namespace pelor::finance {
namespace {

constexpr const char* kOrderColumns =
    "orders_type, store_id, supplier_id, orders_date, orders_total_money, state, void";
constexpr const char* kMoneyColumns =
    "orders_type, settle_type, biz_id, orders_date, actual_money, discount_money, state, void";

// A document counts only when live and at state 1 or beyond. The recount queries repeat this
// filter in SQL.
bool counted(const store::Row& r) { return r.integer("void") == 0 && r.integer("state") >= 1; }

void bookInto(store::Connection& conn, const char* table, const char* period,
              const store::Params& values) {
  // On conflict the signed amounts are added to the stored ones. Booking +x and later -x leaves a
  // row of zeros rather than removing it, which is why readers drop zero sums.
  conn.execute(std::string("INSERT INTO ") + table + " (company_id, side, party_id, " + period +
                   ", should_money, actual_money, discount_money) VALUES (?, ?, ?, ?, ?, ?, ?) ON "
                   "CONFLICT (company_id, side, party_id, " +
                   period + ") DO UPDATE SET should_money = " + table +
                   ".should_money + excluded.should_money, actual_money = " + table +
                   ".actual_money + excluded.actual_money, discount_money = " + table +
                   ".discount_money + excluded.discount_money",
               values);
}

void book(store::Connection& conn, const std::string& companyId, const ArrearsEntry& e, int sign) {
  // An entry with nothing to add would only create or touch a zero row, so it is skipped.
  if (e.should == 0 && e.actual == 0 && e.discount == 0) return;
  auto month = companyMonth(e.date);
  // The same signed amounts go to the month row and the year row. yyyymm / 100 gives yyyy, e.g.
  // 202403 → 2024.
  for (auto [table, period, key] : {std::tuple{"arrears_month", "month", month},
                                    std::tuple{"arrears_year", "year", month / 100}})
    bookInto(conn, table, period,
             {companyId, static_cast<int64_t>(e.side), e.partyId, key, sign * e.should,
              sign * e.actual, sign * e.discount});
}

// Books now − before for one document read again by id.
template <typename EntryOf>
void track(store::Connection& conn, const std::string& companyId, const store::Row& before,
           const char* table, const char* columns, EntryOf entryOf) {
  // If the document no longer exists, `now` is empty and only its old share is reversed.
  auto now = conn.queryOne(
      std::string("SELECT ") + columns + " FROM " + table + " WHERE company_id = ? AND _id = ?",
      {companyId, before.text("_id")});
  auto was = entryOf(before);
  auto is = now ? entryOf(*now) : std::nullopt;
  // Same side, party and company month: one difference booking suffices. E.g. a counted order
  // total going from 500 to 800 books +300 should. Otherwise the old share is reversed in full and
  // the new one added, which covers a changed party or a date moved to another month.
  if (was && is && was->side == is->side && was->partyId == is->partyId &&
      companyMonth(was->date) == companyMonth(is->date)) {
    ArrearsEntry diff = *is;
    diff.should -= was->should;
    diff.actual -= was->actual;
    diff.discount -= was->discount;
    book(conn, companyId, diff, 1);
    return;
  }
  if (was) book(conn, companyId, *was, -1);
  if (is) book(conn, companyId, *is, 1);
}

void add(std::map<ArrearsKey, ArrearsSums>& sums, const ArrearsEntry& e) {
  // operator[] starts an unseen key at zero sums. Entries of one side, party and month add into
  // one key.
  auto& s = sums[{static_cast<int64_t>(e.side), e.partyId, companyMonth(e.date)}];
  s.should += e.should;
  s.actual += e.actual;
  s.discount += e.discount;
}

void dropZeros(std::map<ArrearsKey, ArrearsSums>& sums) {
  // Zero-sum keys are removed so a recount compares equal to stored totals, where netted-out rows
  // remain as zeros.
  std::erase_if(sums, [](const auto& kv) { return kv.second == ArrearsSums{}; });
}

}  // namespace

std::optional<std::pair<ArrearsSide, int>> orderCounting(const std::string& type) {
  if (type == "sales") return std::pair{ArrearsSide::Customer, 1};
  if (type == "sales-refund") return std::pair{ArrearsSide::Customer, -1};
  if (type == "purchase") return std::pair{ArrearsSide::Supplier, 1};
  if (type == "purchase-refund") return std::pair{ArrearsSide::Supplier, -1};
  return std::nullopt;
}

std::optional<MoneyCounting> moneyCounting(int64_t settleType) {
  switch (settleType) {
    case 10:
      return MoneyCounting{ArrearsSide::Customer, 1, 1};  // receipt for sales
    case 30:
      return MoneyCounting{ArrearsSide::Customer, 1, 0};  // customer advance
    case 11:
      return MoneyCounting{ArrearsSide::Customer, -1, -1};  // refund paid back
    case 20:
      return MoneyCounting{ArrearsSide::Supplier, 1, 1};  // payment for purchases
    case 40:
      return MoneyCounting{ArrearsSide::Supplier, 1, 0};  // supplier advance
    case 21:
      return MoneyCounting{ArrearsSide::Supplier, -1, -1};  // refund received
    default:
      return std::nullopt;
  }
}

std::optional<ArrearsEntry> orderEntry(const store::Row& order) {
  if (!counted(order)) return std::nullopt;
  auto how = orderCounting(order.text("orders_type"));
  if (!how) return std::nullopt;
  ArrearsEntry e;
  e.side = how->first;
  // Customers are read from store_id and suppliers from supplier_id. A document without that party
  // gives no entry.
  e.partyId = order.text(e.side == ArrearsSide::Customer ? "store_id" : "supplier_id");
  if (e.partyId.empty()) return std::nullopt;
  e.date = order.integer("orders_date");
  // Refund types carry sign -1, so a sales refund totalling 200 gives should = -200 for the
  // customer.
  e.should = how->second * order.integer("orders_total_money");
  return e;
}

std::optional<ArrearsEntry> moneyEntry(const store::Row& doc) {
  if (!counted(doc)) return std::nullopt;
  auto type = doc.text("orders_type");
  if (type != "receipt" && type != "payment") return std::nullopt;
  auto how = moneyCounting(doc.integer("settle_type"));
  // A document with an unlisted settle type or no biz_id adds nothing.
  if (!how || doc.text("biz_id").empty()) return std::nullopt;
  ArrearsEntry e;
  e.side = how->side;
  e.partyId = doc.text("biz_id");
  e.date = doc.integer("orders_date");
  // Advances (30, 40) have discount sign 0, so their discount never counts. Refund types (11, 21)
  // negate both cash and discount.
  e.actual = how->cash * doc.integer("actual_money");
  e.discount = how->discount * doc.integer("discount_money");
  return e;
}

void trackOrderArrears(store::Connection& conn, const std::string& companyId,
                       const store::Row& before) {
  track(conn, companyId, before, "orders", kOrderColumns, orderEntry);
}

void trackMoneyArrears(store::Connection& conn, const std::string& companyId,
                       const store::Row& before) {
  track(conn, companyId, before, "settle_orders", kMoneyColumns, moneyEntry);
}

int64_t companyMonth(int64_t ms) { return calendar::monthOf(calendar::companyDay(ms)); }

int64_t monthStartMs(int64_t month) { return calendar::dayStartMs(calendar::firstDayOf(month)); }

std::map<ArrearsKey, ArrearsSums> recountArrears(store::Connection& conn,
                                                 const std::string& companyId) {
  std::map<ArrearsKey, ArrearsSums> sums;
  for (const auto& r :
       conn.query(std::string("SELECT ") + kOrderColumns +
                      " FROM orders WHERE company_id = ? AND void = 0 AND state >= 1",
                  {companyId}))
    if (auto e = orderEntry(r)) add(sums, *e);
  for (const auto& r :
       conn.query(std::string("SELECT ") + kMoneyColumns +
                      " FROM settle_orders WHERE company_id = ? AND void = 0 AND state >= 1",
                  {companyId}))
    if (auto e = moneyEntry(r)) add(sums, *e);
  dropZeros(sums);
  return sums;
}

std::map<ArrearsKey, ArrearsSums> yearsOf(const std::map<ArrearsKey, ArrearsSums>& months) {
  std::map<ArrearsKey, ArrearsSums> years;
  for (const auto& [k, m] : months) {
    // Each month key maps to its year by month / 100, so twelve month entries of one party fold
    // into one year entry.
    auto& y = years[{std::get<0>(k), std::get<1>(k), std::get<2>(k) / 100}];
    y.should += m.should;
    y.actual += m.actual;
    y.discount += m.discount;
  }
  dropZeros(years);
  return years;
}

std::map<ArrearsKey, ArrearsSums> storedArrears(store::Connection& conn,
                                                const std::string& companyId, bool years) {
  std::map<ArrearsKey, ArrearsSums> sums;
  auto period = years ? "year" : "month";
  for (const auto& r :
       conn.query(std::string("SELECT side, party_id, ") + period +
                      " AS period, should_money, actual_money, discount_money "
                      "FROM " +
                      (years ? "arrears_year" : "arrears_month") + " WHERE company_id = ?",
                  {companyId}))
    sums[{r.integer("side"), r.text("party_id"), r.integer("period")}] = {
        r.integer("should_money"), r.integer("actual_money"), r.integer("discount_money")};
  dropZeros(sums);
  return sums;
}

void rebuildArrears(store::Connection& conn, const std::string& companyId) {
  auto months = recountArrears(conn, companyId);
  auto years = yearsOf(months);
  // The tuples hold pointers to the maps, so the recounted sums are not copied.
  for (auto [table, period, sums] : {std::tuple{"arrears_month", "month", &months},
                                     std::tuple{"arrears_year", "year", &years}}) {
    // Deleting first drops keys whose documents are gone. Between the delete and the inserts the
    // company has no rows in that table.
    conn.execute(std::string("DELETE FROM ") + table + " WHERE company_id = ?", {companyId});
    // Many rows per statement: a large company has a row per party and month.
    constexpr std::size_t kRowsPerStatement = 200;
    auto it = sums->begin();
    while (it != sums->end()) {
      std::string sql = std::string("INSERT INTO ") + table + " (company_id, side, party_id, " +
                        period + ", should_money, actual_money, discount_money) VALUES ";
      store::Params params;
      // Each statement takes up to 200 tuples of seven parameters. 450 keys take three statements:
      // 200, 200 and 50.
      for (std::size_t n = 0; n < kRowsPerStatement && it != sums->end(); ++n, ++it) {
        const auto& [key, s] = *it;
        sql += n == 0 ? "(?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?)";
        params.insert(params.end(), {companyId, std::get<0>(key), std::get<1>(key),
                                     std::get<2>(key), s.should, s.actual, s.discount});
      }
      conn.execute(sql, params);
    }
  }
}

}  // namespace pelor::finance
