// finance/receipt|payment/getOrdersView: a receipt or payment as the print preview reads it: the
// document with its lines, the company, the party, and what the party owed before the document
// and owes with it. Arrears count as the receivable and payable report counts them (approved,
// live trade totals less the money that settled them), over the documents approved before this
// one, or every approved one while it waits for approval.
#include "actions/records.h"
#include "core/money.h"
#include "finance/party_arrears.h"
#include "finance/settle_actions.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

const PartySide& sideOf(ArrearsSide side) {
  return side == ArrearsSide::Customer ? kCustomerSide : kSupplierSide;
}

// What a money document takes off its party's arrears (negative when it adds to them).
int64_t settledBy(const MoneyCounting& how, int64_t actual, int64_t discount) {
  return how.cash * actual + how.discount * discount;
}

int64_t tradeBefore(Call& call, const store::Row& doc, const PartySide& side) {
  std::string sql = std::string(
                        "SELECT orders_type, CAST(SUM(orders_total_money) AS BIGINT) AS "
                        "total FROM orders WHERE company_id = ? AND orders_type IN (?, ?) "
                        "AND ") +
                    side.column + " = ? AND void = 0 AND state >= 1";
  store::Params params{call.member->companyId, std::string(side.trade), std::string(side.refund),
                       doc.text("biz_id")};
  // An order is approved before the document that settles it, possibly within the same ms.
  if (doc.integer("state") >= 1) {
    sql += " AND approve_time <= ?";
    params.emplace_back(doc.integer("approve_time"));
  }
  int64_t owed = 0;
  for (const auto& r : call.conn.query(sql + " GROUP BY orders_type", params))
    owed += orderCounting(r.text("orders_type"))->second * r.integer("total");
  return owed;
}

int64_t settledBefore(Call& call, const store::Row& doc, ArrearsSide side) {
  std::string sql =
      "SELECT settle_type, CAST(SUM(actual_money) AS BIGINT) AS actual, "
      "CAST(SUM(discount_money) AS BIGINT) AS discount FROM settle_orders WHERE company_id = ? "
      "AND biz_id = ? AND orders_type IN ('receipt', 'payment') AND void = 0 AND state >= 1 AND "
      "_id <> ?";
  store::Params params{call.member->companyId, doc.text("biz_id"), doc.text("_id")};
  if (doc.integer("state") >= 1) {
    sql += " AND (approve_time < ? OR (approve_time = ? AND _id < ?))";
    params.insert(params.end(),
                  {doc.integer("approve_time"), doc.integer("approve_time"), doc.text("_id")});
  }
  int64_t settled = 0;
  for (const auto& r : call.conn.query(sql + " GROUP BY settle_type", params)) {
    auto how = moneyCounting(r.integer("settle_type"));
    if (how && how->side == side)
      settled += settledBy(*how, r.integer("actual"), r.integer("discount"));
  }
  return settled;
}

// The party as the voucher names it: the document's own name, the record's contact details.
json partyInfo(Call& call, const store::Row& doc, const PartySide& side) {
  json info = {{"_id", doc.text("biz_id")}, {"name", doc.text("biz_name")}};
  auto party = call.conn.queryOne(
      std::string("SELECT code, doc FROM ") + side.table + " WHERE company_id = ? AND _id = ?",
      {call.member->companyId, doc.text("biz_id")});
  if (!party) return info;
  auto record = actions::docOf(party->text("doc"));
  info["code"] = party->text("code");
  for (const char* key : {"contact", "telephone", "address"}) {
    auto value = record.find(key);
    info[key] = value != record.end() && value->is_string() ? *value : json("");
  }
  return info;
}

}  // namespace

json settlementView(Call& call, const store::Row& doc) {
  auto orders = settlementJson(call.conn, doc, true);
  orders["approved_uname"] = orders["approved_name"];
  auto actual = doc.integer("actual_money"), discount = doc.integer("discount_money");
  orders["orders_total_money"] = money::storedToFen(actual + discount);
  json bizInfo = json::object();
  if (auto how = moneyCounting(doc.integer("settle_type"))) {
    const auto& side = sideOf(how->side);
    auto before = tradeBefore(call, doc, side) - settledBefore(call, doc, how->side);
    orders["prev_unsettle_money"] = money::storedToFen(before);
    orders["total_unsettle_money"] = money::storedToFen(before - settledBy(*how, actual, discount));
    bizInfo = partyInfo(call, doc, side);
  }
  return {{"company", call.member->profileJson()},
          {"bizInfo", std::move(bizInfo)},
          {"orders", std::move(orders)},
          {"themeSet", json::object()}};
}

}  // namespace pelor::finance
