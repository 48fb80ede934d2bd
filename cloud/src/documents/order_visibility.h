#pragma once
// Which trade documents a member sees, and so may act on: every one with "query-orders-all"
// (creators and admins hold every code), else those they made and, of sales orders, also those
// they sell. Reads, lists and every action on a document (state moves, edits, stock
// application, settling) apply this one rule.
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_table.h"
#include "documents/order_kind.h"
#include "store/database.h"
#include "store/dialect.h"

namespace pelor::documents {

struct OrderViewer {
  bool all = false;
  std::string userId, memberId;

  static OrderViewer of(const actions::Call& call);
  bool sees(std::string_view type, const std::string& createUid,
            const std::string& createMid) const;
  // A row of `orders` (its orders_type, create_uid and create_mid).
  bool sees(const store::Row& order) const;
  // " AND (…)" keeping the visible rows of `orders` named `alias`; nothing when all are.
  store::sql::Condition filter(std::string_view alias) const;
};

// Whether the caller may see the cost of goods ("cost-price"), and so a line's cost and profit.
bool seesCosts(const actions::Call& call);

// The live document of this kind and id that the caller sees; refuses "单据不存在" otherwise,
// whether it is missing, voided or another member's.
store::Row requireVisibleOrder(actions::Call& call, const OrderKind& kind, const std::string& id);

// Refuses "单据不存在：<no>" when one of these documents (any kind) is another member's that
// the caller does not see; ids of no document are left to the caller's own checks.
void requireVisibleOrders(actions::Call& call, const std::vector<std::string>& ids);

}  // namespace pelor::documents
