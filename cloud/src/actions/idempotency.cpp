#include "actions/idempotency.h"

#include <any>
#include <optional>

#include "actions/params.h"
#include "app/services.h"
#include "core/crypto.h"

namespace pelor::actions {
namespace {

using nlohmann::json;

// Keys are scoped to the caller and the action, so one user's key never answers another's call.
// The data is dumped with sorted keys and no spaces: equal JSON gives equal text.
std::string keyOf(const Call& call, const std::string& action) {
  std::string scope = call.companyId + '\n' + call.userId() + '\n' + action + '\n';
  if (!call.idempotencyKey.empty()) return crypto::sha256Hex(scope + "key\n" + call.idempotencyKey);
  return crypto::sha256Hex(scope + "data\n" + call.data.dump());
}

// The answer a key holds within its window, if any.
std::optional<json> storedAnswer(Call& call, const std::string& key) {
  auto live = call.conn.queryOne(
      "SELECT answer FROM idem WHERE company_id = ? AND idem_key = ? AND create_time > ?",
      {call.companyId, key, call.services.clock.nowMs() - kIdempotencyWindowMs});
  if (!live) return std::nullopt;
  return json::parse(live->text("answer"));
}

// Keeps the answer under the key in the create's own transaction, replacing a key past its
// window. A live key means a repeat committed first (on PostgreSQL the insert waits for a
// repeat still running): this call's work is undone and the call runs again from the start,
// which answers what the repeat answered.
void keepAnswer(Call& call, const std::string& key, const json& answer) {
  auto now = call.services.clock.nowMs();
  if (call.conn.execute(
          "INSERT INTO idem (company_id, idem_key, answer, create_time) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (company_id, idem_key) DO UPDATE SET answer = excluded.answer, "
          "create_time = excluded.create_time WHERE idem.create_time <= ?",
          {call.companyId, key, answer.dump(), now, now - kIdempotencyWindowMs}) == 0)
    throw store::Conflict("the same create ran meanwhile");
}

json runOnce(Call& call, const Handler& handler, const std::string& key) {
  auto answer = handler(call);
  keepAnswer(call, key, answer);
  return answer;
}

// What a prepare step hands the handler: the repeat key ("" for an edit), the answer of a
// repeat, else the action's own prepared answer.
struct KeyedDraft {
  std::string key;
  std::optional<json> repeated;
  std::any prepared;
};

bool creates(const CreateTest& isCreate, const Call& call) { return !isCreate || isCreate(call); }

}  // namespace

Handler idempotentCreate(Handler handler, CreateTest isCreate) {
  return [handler = std::move(handler), isCreate = std::move(isCreate)](Call& call) -> json {
    if (!creates(isCreate, call)) return handler(call);
    auto key = keyOf(call, call.action);
    if (auto repeated = storedAnswer(call, key)) return *repeated;
    return runOnce(call, handler, key);
  };
}

PreparedCreate idempotentCreate(Handler handler, CreateTest isCreate, Prepare prepare) {
  auto keyed = [handler = std::move(handler), isCreate](Call& call) -> json {
    std::string key;
    if (auto* draft = std::any_cast<KeyedDraft>(&call.prepared)) {
      if (draft->repeated) return *draft->repeated;
      key = std::move(draft->key);
      auto prepared = std::move(draft->prepared);
      call.prepared = std::move(prepared);
    } else if (creates(isCreate, call)) {
      key = keyOf(call, call.action);
      if (auto repeated = storedAnswer(call, key)) return *repeated;
    }
    return key.empty() ? handler(call) : runOnce(call, handler, key);
  };
  // A repeat is found here, off the write lock; one that commits after this look is met when
  // the answer is kept, and the call runs again.
  auto keying = [prepare = std::move(prepare), isCreate](Call& call) -> std::any {
    if (!creates(isCreate, call)) return KeyedDraft{{}, std::nullopt, prepare(call)};
    auto key = keyOf(call, call.action);
    if (auto repeated = storedAnswer(call, key)) return KeyedDraft{{}, std::move(repeated), {}};
    return KeyedDraft{std::move(key), std::nullopt, prepare(call)};
  };
  return {std::move(keyed), std::move(keying)};
}

CreateTest whenEmpty(std::string field) {
  return [field = std::move(field)](const Call& call) {
    return textField(call.data, field.c_str()).empty();
  };
}

int64_t sweepIdempotencyKeys(store::Connection& conn, int64_t nowMs) {
  return conn.execute("DELETE FROM idem WHERE create_time <= ?", {nowMs - kIdempotencyWindowMs});
}

}  // namespace pelor::actions
