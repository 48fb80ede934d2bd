/*
 * Each function here reads the store directly with SQL, asks the dispatcher through AreaCalls, and
 * compares the two with EXPECT_EQ or ADD_FAILURE, so one run reports every differing account,
 * order or party instead of stopping at the first. Amounts from the wire are turned into stored
 * tenths with tenths, while store columns are compared as stored integers. The functions only
 * read, so they may be called in any order and as often as needed. checkArrearsTotals covers every
 * company in the store; the others cover only the company passed in.
 */
#pragma once
// What the settlement engine promises after any history, checked straight on the store and
// through the report: account balances equal their movements and the documents behind them,
// order caches equal their live settlement lines, the all-time arrears formula, and that a
// period's open amount is the next period's opening.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "area_calls.h"
#include "core/money.h"
#include "finance/party_arrears.h"
#include "store/database.h"

namespace pelor::fixture {

// Fen on the wire → stored tenths, read exactly.
inline int64_t tenths(const nlohmann::json& fen) { return money::fenToStored(fen).value_or(-1); }

inline void checkAccounts(store::Connection& conn, const std::string& company,
                          const AreaCalls& area) {
  // The balances come from the list action, so they are checked as the client sees them, in fen,
  // and are converted before comparison.
  auto accounts = area.ok("finance/account/listAccount", {})["data"];
  for (const auto& a : accounts) {
    // COALESCE gives 0 for an account with no movements, and the CAST lets integer("n") read the
    // sum.
    auto flows = conn.queryOne(
        "SELECT CAST(COALESCE(SUM(receipt_delta - payment_delta), 0) AS BIGINT) AS n FROM "
        "account_flow WHERE company_id = ? AND account_id = ?",
        {company, a["code"].get<std::string>()});
    // The first identity: a balance of 0 at the start, with receipts of 9000 and no payments, must
    // read 9000.
    EXPECT_EQ(tenths(a["balance"]), tenths(a["begin_balance"]) + tenths(a["receipt_amount"]) -
                                        tenths(a["payment_amount"]))
        << a.dump();
    // The second identity ties the same balance to the movement rows themselves rather than to the
    // list's own totals.
    EXPECT_EQ(tenths(a["balance"]), tenths(a["begin_balance"]) + flows->integer("n")) << a.dump();
  }
  // Each money document moved its account by its amount while approved and live, else by 0.
  for (const auto& d : conn.query(
           "SELECT s._id, s.settle_type, s.actual_money, s.state, s.void, CAST(COALESCE((SELECT "
           "SUM(receipt_delta - payment_delta) FROM account_flow f WHERE f.company_id = "
           "s.company_id AND f.source_id = s._id), 0) AS BIGINT) AS moved FROM settle_orders s "
           "WHERE s.company_id = ? AND s.orders_type IN ('receipt', 'payment')",
           {company})) {
    // Types 10, 30 and 21 add to the account and every other type subtracts from it; this is the
    // same set that familyOf in the settlement test sends to the receipt actions.
    auto type = d.integer("settle_type");
    int sign = (type == 10 || type == 30 || type == 21) ? 1 : -1;
    // A voided or unapproved document must net to 0, which means a void has to write a counter-row
    // equal to the original movement.
    bool counts = d.integer("void") == 0 && d.integer("state") >= 1;
    // For example, an approved type 20 payment of 20000 must show moved = -20000.
    EXPECT_EQ(d.integer("moved"), counts ? sign * d.integer("actual_money") : 0) << d.text("_id");
  }
}

// An order's cached settled total (money plus discount plus charge-off) must equal the sum of its
// lines on live, approved settlement documents and also the sum of its settle_apply rows.
inline void checkOrders(store::Connection& conn, const std::string& company) {
  for (const auto& o : conn.query(
           "SELECT o._id, o.orders_no, o.orders_total_money, o.settle_state, o.settle_money + "
           "o.settle_discount_money + o.settle_chargeoff_money AS onsettle, CAST(COALESCE((SELECT "
           "SUM(l.settle_money) FROM settle_line l JOIN settle_orders s ON s.company_id = "
           "l.company_id AND s._id = l.settle_orders_id WHERE l.company_id = o.company_id AND "
           "l.orders_id = o._id AND s.void = 0 AND s.state >= 1), 0) AS BIGINT) AS lines, "
           "CAST(COALESCE((SELECT SUM(a.cash + a.discount + a.chargeoff) FROM settle_apply a "
           "WHERE a.company_id = o.company_id AND a.orders_id = o._id), 0) AS BIGINT) AS applied "
           "FROM orders o WHERE o.company_id = ?",
           {company})) {
    auto onsettle = o.integer("onsettle");
    EXPECT_EQ(onsettle, o.integer("lines")) << o.text("orders_no");
    EXPECT_EQ(onsettle, o.integer("applied")) << o.text("orders_no");
    // open may be negative when an order was lowered after it was paid.
    auto open = o.integer("orders_total_money") - onsettle;
    // open == 0 is tested first, so an order totalling 0 with nothing settled expects 9. An order
    // of 10000 with 7000 settled expects 1, and one with nothing settled expects 0.
    EXPECT_EQ(o.integer("settle_state"), open == 0       ? 9
                                         : onsettle == 0 ? 0
                                                         : 1)
        << o.text("orders_no");
  }
}

// All time: open = Σ open trade − Σ open refunds − Σ advance remainders (no opening debt).
inline void checkArrearsFormula(store::Connection& conn, const std::string& company,
                                const AreaCalls& area) {
  // A Side holds one report side: its action, the orders column that names the party, the trade
  // and refund order types, and the settle_type that marks an advance.
  struct Side {
    const char* action;
    const char* column;
    const char* trade;
    const char* refund;
    int advance;
  };
  const Side sides[] = {
      {"finance/settle/listStoreSettleStats", "store_id", "sales", "sales-refund", 30},
      {"finance/settle/listSupplierSettleStats", "supplier_id", "purchase", "purchase-refund", 40}};
  for (const auto& side : sides) {
    std::map<std::string, int64_t> expected;
    // Per party, open trade adds and open refunds subtract. With the fixture's sales of 10000 and
    // 8000 and a refund of 3000, all unsettled, the customer expects 15000.
    for (const auto& r : conn.query(
             std::string("SELECT ") + side.column +
                 " AS party, orders_type, CAST(SUM(orders_total_money - settle_money - "
                 "settle_discount_money - settle_chargeoff_money) AS BIGINT) AS open FROM orders "
                 "WHERE company_id = ? AND void = 0 AND state >= 1 AND orders_type IN (?, ?) "
                 "GROUP BY " +
                 side.column + ", orders_type",
             {company, std::string(side.trade), std::string(side.refund)}))
      expected[r.text("party")] +=
          (r.text("orders_type") == side.trade ? 1 : -1) * r.integer("open");
    // An advance counts only for the part not yet charged off: 15000 fully charged off subtracts
    // 0, while an untouched 2000 subtracts 2000.
    for (const auto& r : conn.query(
             "SELECT biz_id, CAST(SUM(actual_money - chargeoff_money) AS BIGINT) AS rest FROM "
             "settle_orders WHERE company_id = ? AND settle_type = ? AND void = 0 AND state >= 1 "
             "GROUP BY biz_id",
             {company, int64_t{side.advance}}))
      expected[r.text("biz_id")] -= r.integer("rest");
    std::map<std::string, int64_t> reported;
    auto rows = area.ok(side.action, {})["data"];
    // map::operator[] gives 0 for a party with no report row, so an expected open amount of 0
    // passes without a row. Reported parties that are missing from expected are not checked.
    for (const auto& row : rows) reported[row["biz_id"]] = tenths(row["net_unsettle_amount"]);
    for (const auto& [party, open] : expected)
      EXPECT_EQ(reported[party], open) << side.action << " " << party;
  }
}

// The report's running totals equal a recount from the documents, for every company: a path
// that approves, voids or edits an order or a money document without booking it shows here.
inline void checkArrearsTotals(store::Connection& conn) {
  // Formats one key (side, party, period) with its should/actual/discount sums as one line of the
  // failure text.
  auto show = [](const char* what, const finance::ArrearsKey& k, const finance::ArrearsSums& s) {
    return std::string(what) + " side " + std::to_string(std::get<0>(k)) + " party " +
           std::get<1>(k) + " period " + std::to_string(std::get<2>(k)) + ": " +
           std::to_string(s.should) + "/" + std::to_string(s.actual) + "/" +
           std::to_string(s.discount) + "\n";
  };
  for (const auto& c : conn.query("SELECT _id FROM company")) {
    // The monthly recount is done once per company, and the yearly figures are derived from it
    // with yearsOf.
    auto months = finance::recountArrears(conn, c.text("_id"));
    for (bool years : {false, true}) {
      auto stored = finance::storedArrears(conn, c.text("_id"), years);
      auto counted = years ? finance::yearsOf(months) : months;
      if (stored == counted) continue;
      std::string diff;
      // Both directions are walked, so a key present on only one side and a key whose sums differ
      // are each listed.
      for (const auto& [k, s] : stored)
        if (auto it = counted.find(k); it == counted.end() || !(it->second == s))
          diff += show("stored ", k, s);
      for (const auto& [k, s] : counted)
        if (auto it = stored.find(k); it == stored.end() || !(it->second == s))
          diff += show("counted", k, s);
      // One failure is raised per company and granularity, and it carries every differing key.
      ADD_FAILURE() << (years ? "yearly" : "monthly") << " arrears totals differ from the "
                    << "documents in " << c.text("_id") << ":\n"
                    << diff;
    }
  }
}

// Split between two consecutive days: the period ending on the first has as open amount what
// the period starting on the second opens with.
inline void checkCarryOver(const AreaCalls& area,
                           const std::vector<std::pair<std::string, std::string>>& splits) {
  // Maps each row's biz_id to the named field for one report call.
  auto byParty = [&](const char* action, const nlohmann::json& q, const char* field) {
    std::map<std::string, nlohmann::json> out;
    auto rows = area.ok(action, q)["data"];
    for (const auto& row : rows) out[row["biz_id"]] = row[field];
    return out;
  };
  for (const char* action :
       {"finance/settle/listStoreSettleStats", "finance/settle/listSupplierSettleStats"})
    for (const auto& [last, first] : splits) {
      auto before = byParty(action, {{"endDay", last}}, "net_unsettle_amount");
      auto after = byParty(action, {{"startDay", first}}, "begin_amount");
      // A party missing on one side is compared as JSON 0, so a party may drop out of one period
      // only when its amount there is zero.
      for (const auto& [party, open] : before)
        EXPECT_EQ(open, after.count(party) ? after[party] : nlohmann::json(0))
            << action << " " << party << " at " << first;
      for (const auto& [party, begin] : after)
        EXPECT_EQ(begin, before.count(party) ? before[party] : nlohmann::json(0))
            << action << " " << party << " at " << first;
    }
}

}  // namespace pelor::fixture
