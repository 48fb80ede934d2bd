/*
 * Applies the visibility rule in three forms that agree with each other: an OrderViewer built from
 * a call tests a row in memory, gives the matching SQL condition for lists, and backs the two
 * refusing lookups below it.
 */
#include "documents/order_visibility.h"

#include "core/errors.h"
#include "documents/order_store.h"

namespace pelor::documents {

OrderViewer OrderViewer::of(const actions::Call& call) {
  // A holder of "query-orders-all" sees every document; otherwise the user and member ids decide
  // both sees and filter.
  return {call.member->holdsAny({"query-orders-all"}), call.userId(), call.member->memberId};
}

bool OrderViewer::sees(std::string_view type, const std::string& createUid,
                       const std::string& createMid) const {
  // The member clause holds only for sales, so other types are seen by their creator alone.
  return all || createUid == userId || (type == "sales" && createMid == memberId);
}

bool OrderViewer::sees(const store::Row& order) const {
  return sees(order.text("orders_type"), order.text("create_uid"), order.text("create_mid"));
}

store::sql::Condition OrderViewer::filter(std::string_view alias) const {
  if (all) return {};
  const std::string a(alias);
  // Same rule as sees, with the two ids bound as parameters.
  return {" AND (" + a + ".create_uid = ? OR (" + a + ".orders_type = 'sales' AND " + a +
              ".create_mid = ?))",
          {userId, memberId}};
}

store::Row requireVisibleOrder(actions::Call& call, const OrderKind& kind, const std::string& id) {
  auto row = findOrder(call.conn, call.member->companyId, kind, id);
  // A missing, voided or unseen document all get the same refusal.
  if (!row || !OrderViewer::of(call).sees(*row)) throw err::refused("单据不存在");
  return *row;
}

void requireVisibleOrders(actions::Call& call, const std::vector<std::string>& ids) {
  auto viewer = OrderViewer::of(call);
  if (viewer.all) return;
  for (const auto& id : ids) {
    auto row = call.conn.queryOne(
        "SELECT orders_no, orders_type, create_uid, create_mid FROM orders WHERE company_id = ? "
        "AND _id = ?",
        {call.member->companyId, id});
    if (row && !viewer.sees(*row)) throw err::refused("单据不存在：" + row->text("orders_no"));
  }
}

bool seesCosts(const actions::Call& call) { return call.member->holdsAny({"cost-price"}); }

}  // namespace pelor::documents
