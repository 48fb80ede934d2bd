#pragma once
// A trade document's save, read before its write transaction: parsing, checking and computing
// 350 lines takes longer than writing them, so the action's prepare step does it on a read
// transaction (`draftSave`) and the save, under the write lock, takes the draft only while what
// the company's goods give a line (units, trace type, being live) is as it was (`orderInput`).
#include <any>
#include <cstdint>

#include "actions/action_table.h"
#include "documents/order_kind.h"
#include "documents/order_record.h"

namespace pelor::documents {

// The call's document read against the goods as they are now; empty when the reader refuses it
// (the save reads it again under the lock and answers the refusal in its usual order). The
// reads that check it again under the lock are foreseen (Call::foreseen).
std::any draftSave(actions::Call& call, const OrderKind& kind);

// The call's document as the goods read under the lock make it: the draft in `call.prepared`
// when they are unchanged, else read anew. Dated `nowMs` when the page sent no date.
OrderInput orderInput(actions::Call& call, const OrderKind& kind, int64_t nowMs);

}  // namespace pelor::documents
