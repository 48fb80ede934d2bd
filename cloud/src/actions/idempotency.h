#pragma once
// Creates that run once. A create repeated within ten minutes (a double click, a resend after a
// lost answer) answers the first call's answer instead of creating a second record. The repeat
// is recognised by the client's `Idempotency-Key` header when it sends one, else by the
// company, user, action and canonical data of the call. The key is claimed inside the action's
// own write transaction: a refused or rolled-back first call leaves no key, and a concurrent
// repeat waits on the key's unique index, then answers what the first committed.
//
//   table.add("goods/index/saveGoods", anyOf({"goods-edit"}), Tx::Write,
//             idempotentCreate(saveGoods, whenEmpty("goodsId")));
#include <cstdint>
#include <functional>
#include <string>

#include "actions/action_table.h"

namespace pelor::actions {

inline constexpr int64_t kIdempotencyWindowMs = 10 * 60 * 1000;
// Longer header values are not a key a client shim makes; they are ignored.
inline constexpr std::size_t kMaxIdempotencyKeyLength = 128;

using CreateTest = std::function<bool(const Call&)>;

// `handler` (a Tx::Write action) run once per key for the calls `isCreate` picks; other calls
// (edits) run as before.
Handler idempotentCreate(Handler handler, CreateTest isCreate = {});

// The same for an action with a prepare step: the repeat key, a digest of the call's whole data,
// is computed and looked up in that step, before the write lock (a repeat answers without
// preparing), and the handler sees the step's own answer in `call.prepared`.
struct PreparedCreate {
  Handler handler;
  Prepare prepare;
};
PreparedCreate idempotentCreate(Handler handler, CreateTest isCreate, Prepare prepare);

// The call creates when `data[field]` is absent or empty ("" = new record).
CreateTest whenEmpty(std::string field);

// Deletes keys past the window; answers how many (housekeeping).
int64_t sweepIdempotencyKeys(store::Connection& conn, int64_t nowMs);
// Deletes every key of a company (its data was reset: no answer may name a deleted record).
void forgetIdempotencyKeys(store::Connection& conn, const std::string& companyId);

}  // namespace pelor::actions
