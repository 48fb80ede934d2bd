#pragma once
// Who may move a trade document from which state to which. One pure function decides every
// state action, so the server enforces the whole table whatever the page shows, and the
// table is tested without a database.
#include <functional>
#include <string>
#include <vector>

#include "documents/order_kind.h"

namespace pelor::documents {

enum class OrderAct { Edit, Approve, Deliver, Complete, Cancel, Void, Update };

struct Actor {
  bool admin = false;  // role creator or admin: passes every code
  bool maker = false;  // made the document
  std::function<bool(const std::vector<std::string>&)> holdsAny;
  bool holds(const std::vector<std::string>& codes) const { return admin || holdsAny(codes); }
};

struct DocState {
  int state = 0;
  int prevState = 0;
  bool linked = false;     // a live stock document, settlement line or delivery order names it
  bool refunded = false;   // a sale that live refunds were made from
  bool delivered = false;  // a live delivery order names it (a sale's)
};

struct Decision {
  int newState = -1;    // the state after the act (unchanged for edits and updates)
  std::string refusal;  // empty when allowed
  bool allowed() const { return refusal.empty(); }
};

inline constexpr const char* kNoRight = "没有操作权限";
inline constexpr const char* kWrongState = "当前单据状态不允许该操作";
inline constexpr const char* kNoEdit = "当前单据状态不允许编辑";
inline constexpr const char* kLinked = "单据已有关联的出入库、结算或发货单据，请先撤销";
inline constexpr const char* kRefunded = "销售单已有退货单，请先作废退货单";

Decision decide(const OrderKind& kind, OrderAct act, const DocState& doc, const Actor& who);

}  // namespace pelor::documents
