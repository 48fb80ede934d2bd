#include "documents/order_rules.h"

#include <algorithm>

namespace pelor::documents {
namespace {

Decision to(int state) { return {state, ""}; }
Decision refuse(const char* why) { return {-1, why}; }

Decision edit(const OrderKind& kind, const DocState& d, const Actor& who) {
  bool approver = who.holds({kind.code("approve"), "approve-orders-all"});
  if (d.state > 1) return refuse(kNoEdit);
  if (d.state == 0 && !(who.maker || who.admin || approver)) return refuse(kNoRight);
  if (d.state == 1 && !approver) return refuse(kNoRight);
  if (d.state == 1 && d.linked) return refuse(kLinked);
  return to(d.state);
}

Decision cancel(const OrderKind& kind, const DocState& d, const Actor& who) {
  if (!who.holds({kind.code("cancel")})) return refuse(kNoRight);
  if (d.state == 9) return who.admin ? to(d.prevState) : refuse(kNoRight);
  // A step after the stock one is undone alone; the stock step falls back to approved, its stock
  // documents voided by whoever may move that stock.
  if (std::ranges::find(kind.undo.stepBack, d.state) != kind.undo.stepBack.end()) return to(2);
  if (std::ranges::find(kind.undo.states, d.state) == kind.undo.states.end())
    return refuse(kWrongState);
  // Goods with a delivery order on the way stay out of stock until the order is voided.
  if (d.delivered) return refuse(kLinked);
  if (!who.holds(kind.undo.codes)) return refuse(kNoRight);
  // Goods taken back from a sale cannot have stayed in stock.
  if (d.refunded) return refuse(kRefunded);
  return to(1);
}

Decision voidIt(const OrderKind& kind, const DocState& d, const Actor& who) {
  bool deleter = who.holds({"approve-orders-all", "delete-orders-all", kind.code("delete")});
  bool allowed = who.admin || (who.maker && d.state == 0) || (deleter && d.state <= 1);
  if (!allowed) return refuse(d.state > 1 ? kWrongState : kNoRight);
  if (d.linked) return refuse(kLinked);
  return to(d.state);
}

}  // namespace

Decision decide(const OrderKind& kind, OrderAct act, const DocState& d, const Actor& who) {
  switch (act) {
    case OrderAct::Edit:
      return edit(kind, d, who);
    case OrderAct::Approve:
      if (!who.holds({kind.code("approve"), "approve-orders-all"})) return refuse(kNoRight);
      return d.state == 0 ? to(1) : refuse(kWrongState);
    case OrderAct::Deliver:
      if (!kind.isSales() || !who.holds({"sales-orders-deliver"})) return refuse(kNoRight);
      return d.state == 2 ? to(3) : refuse(kWrongState);
    case OrderAct::Complete:
      if (!who.holds({kind.code("complete")})) return refuse(kNoRight);
      return d.state == 3 || d.state == 4 ? to(9) : refuse(kWrongState);
    case OrderAct::Cancel:
      return cancel(kind, d, who);
    case OrderAct::Void:
      return voidIt(kind, d, who);
    case OrderAct::Update:
      if (!kind.isSales()) return refuse(kNoRight);
      if (!(who.maker || who.holds({"sales-orders-approve", "approve-orders-all"})))
        return refuse(kNoRight);
      return d.state < 9 ? to(d.state) : refuse(kWrongState);
  }
  return refuse(kWrongState);
}

}  // namespace pelor::documents
