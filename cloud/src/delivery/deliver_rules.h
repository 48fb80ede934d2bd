#pragma once
// Who may do what to a delivery order in which state. One pure function decides every action,
// so the server enforces the table whatever the page shows, and the table is tested without a
// database. An express record (a sale's courier entry) follows its sale rather than the
// delivery states: it is kept up while the sale is not completed.
#include "documents/order_rules.h"

namespace pelor::delivery {

// Made (0) → waiting for shipment (1) → shipped (2) → completed (9).
enum class DeliverAct {
  Edit,
  Void,
  Approve,
  TakeWaybills,
  ReprintWaybills,
  RemoveWaybills,
  Complete
};

struct DeliverDoc {
  int state = 0;
  bool expressRecord = false;
  int saleState = 0;  // of the sale an express record belongs to
};

using documents::Actor;
using documents::Decision;

Decision decide(DeliverAct act, const DeliverDoc& doc, const Actor& who);

}  // namespace pelor::delivery
