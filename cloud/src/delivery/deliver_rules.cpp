/*
 * Decides, without touching the store, whether an actor may take an act on a delivery order and
 * which state the order ends in. A Decision with state -1 carries the refusal text. Express
 * records get their own check. Every other order goes through the state table, where only Approve,
 * TakeWaybills and Complete change the state.
 */
#include "delivery/deliver_rules.h"

namespace pelor::delivery {
namespace {

using documents::kNoEdit;
using documents::kNoRight;
using documents::kWrongState;

// An allowed decision; `state` is the order's state after the act.
Decision to(int state) { return {state, ""}; }
Decision refuse(const char* why) { return {-1, why}; }

const std::vector<std::string> kApprovers = {"deliver-orders-approve", "approve-orders-all"};
const std::vector<std::string> kExpressKeepers = {"deliver-orders-create", "sales-orders-deliver"};
const std::vector<std::string> kWaybillTakers = {"deliver-orders-deploy", "deliver-orders-print"};

// Only Edit and Void apply, and the record's own state is kept. A sale at state 9 freezes the
// record. The maker may do either; anyone else needs the create or delete rights matching the act.
Decision expressRecord(DeliverAct act, const DeliverDoc& d, const Actor& who) {
  if (act != DeliverAct::Edit && act != DeliverAct::Void) return refuse(kWrongState);
  if (d.saleState == 9) return refuse(kWrongState);
  bool keeper = act == DeliverAct::Edit
                    ? who.holds(kExpressKeepers)
                    : who.holds({"deliver-orders-delete", "sales-orders-deliver"});
  if (!(who.maker || keeper)) return refuse(kNoRight);
  return to(d.state);
}

Decision edit(const DeliverDoc& d, const Actor& who) {
  // The maker or an admin edits only in state 0, while an approver also edits in state 1.
  if (d.state >= 2) return refuse(kNoEdit);
  bool creator = who.admin || who.maker;
  if (!((creator && d.state == 0) || who.holds(kApprovers))) return refuse(kNoRight);
  return to(d.state);
}

Decision voidIt(const DeliverDoc& d, const Actor& who) {
  if (d.state >= 2) return refuse(kWrongState);
  bool deleter = who.holds({"approve-orders-all", "delete-orders-all", "deliver-orders-delete"});
  // An admin voids in 0 or 1, while the maker voids only in 0.
  if (!(who.admin || (who.maker && d.state == 0) || deleter)) return refuse(kNoRight);
  return to(d.state);
}

}  // namespace

Decision decide(DeliverAct act, const DeliverDoc& d, const Actor& who) {
  // Express records never reach the table below, so Approve or Complete on one is refused by
  // expressRecord.
  if (d.expressRecord) return expressRecord(act, d, who);
  switch (act) {
    case DeliverAct::Edit:
      return edit(d, who);
    case DeliverAct::Void:
      return voidIt(d, who);
    case DeliverAct::Approve:
      if (!who.holds(kApprovers)) return refuse(kNoRight);
      return d.state == 0 ? to(1) : refuse(kWrongState);
    case DeliverAct::TakeWaybills:
      // New numbers ship the order; a completed one takes none.
      if (!who.holds(kWaybillTakers)) return refuse(kNoRight);
      return d.state == 1 || d.state == 2 ? to(2) : refuse(kWrongState);
    case DeliverAct::ReprintWaybills:
      if (!who.holds(kWaybillTakers)) return refuse(kNoRight);
      // A completed order can still be reprinted.
      return d.state >= 1 ? to(d.state) : refuse(kWrongState);
    case DeliverAct::RemoveWaybills:
      if (!who.holds(kWaybillTakers)) return refuse(kNoRight);
      return d.state == 1 || d.state == 2 ? to(d.state) : refuse(kWrongState);
    case DeliverAct::Complete:
      if (!who.holds({"deliver-orders-complete"})) return refuse(kNoRight);
      return d.state == 1 || d.state == 2 ? to(9) : refuse(kWrongState);
  }
  // Reached only for a value outside the listed cases.
  return refuse(kWrongState);
}

}  // namespace pelor::delivery
