// K/getOrdersView: one trade document as the print preview reads it. Besides the document it
// answers the company, the party and the detail column theme, and what the party owed before
// this document and owes with it (approved, live documents of the party, in approval order).
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/money.h"
#include "documents/documents_actions.h"
#include "documents/order_store.h"
#include "documents/order_visibility.h"
#include "settings/settings_actions.h"

namespace pelor::documents {
namespace {

using actions::Call;
using nlohmann::json;

std::string detailTheme(const OrderKind& kind) {
  if (kind.type == "sales") return "salesOrdersDetail";
  if (kind.type == "sales-refund") return "salesRefundDetail";
  if (kind.type == "purchase") return "purchaseOrdersDetail";
  return "purchaseRefundDetail";
}

// What a document leaves open, signed as the party's debt: refunds count against it.
int64_t signedOpen(const store::Row& r) {
  auto open = r.integer("orders_total_money") - r.integer("settle_money") -
              r.integer("settle_discount_money") - r.integer("settle_chargeoff_money");
  return r.text("orders_type").ends_with("-refund") ? -open : open;
}

struct Arrears {
  int64_t before = 0;
  int64_t openCount = 0;  // documents with an open amount, this one included
};

Arrears arrearsBefore(Call& call, const OrderKind& kind, const store::Row& order) {
  std::string trade = kind.party == Party::Customer ? "sales" : "purchase";
  std::string sql = std::string("SELECT _id, orders_type, orders_total_money, settle_money, ") +
                    "settle_discount_money, settle_chargeoff_money, approve_time FROM orders " +
                    "WHERE company_id = ? AND orders_type IN (?, ?) AND " + kind.partyColumn() +
                    " = ? AND void = 0 AND state >= 1 AND _id <> ?";
  store::Params params{call.member->companyId, trade, trade + "-refund",
                       order.text(kind.partyColumn()), order.text("_id")};
  // An approved document counts what was approved before it; a new one counts everything.
  if (order.integer("state") >= 1) {
    sql += " AND (approve_time < ? OR (approve_time = ? AND _id < ?))";
    params.insert(params.end(), {order.integer("approve_time"), order.integer("approve_time"),
                                 order.text("_id")});
  }
  Arrears a;
  for (const auto& r : call.conn.query(sql, params)) {
    auto open = signedOpen(r);
    a.before += open;
    a.openCount += open != 0;
  }
  a.openCount += signedOpen(order) != 0;
  return a;
}

}  // namespace

json ordersView(Call& call, const OrderKind& kind) {
  auto row = requireVisibleOrder(call, kind, actions::textField(call.data, "ordersId"));
  auto orders = orderJson(call.conn, kind, row, seesCosts(call));
  orders["approved_uname"] = orders["approved_name"];
  auto arrears = arrearsBefore(call, kind, row);
  orders["prev_unsettle_money"] = money::storedToFen(arrears.before);
  orders["total_unsettle_money"] = money::storedToFen(arrears.before + signedOpen(row));
  orders["total_unsettle_count"] = arrears.openCount;

  auto company = call.member->profileJson();
  auto themeSet = settings::storedTheme(call.conn, call.member->companyId, detailTheme(kind))
                      .value_or(json::object());
  if (!themeSet.is_object()) themeSet = json::object();
  auto bizInfo = orders[kind.partySnapshot()];
  return {{"company", std::move(company)},
          {"bizInfo", std::move(bizInfo)},
          {"orders", std::move(orders)},
          {"themeSet", std::move(themeSet)}};
}

}  // namespace pelor::documents
