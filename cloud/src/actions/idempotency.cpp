#include "actions/idempotency.h"

#include <any>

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

json runOnce(Call& call, const Handler& handler, const std::string& key) {
  auto& conn = call.conn;
  auto now = call.services.clock.nowMs();
  conn.execute("DELETE FROM idem WHERE company_id = ? AND idem_key = ? AND create_time <= ?",
               {call.companyId, key, now - kIdempotencyWindowMs});
  if (auto done = conn.queryOne("SELECT answer FROM idem WHERE company_id = ? AND idem_key = ?",
                                {call.companyId, key}))
    return json::parse(done->text("answer"));
  // Claimed before the work: a concurrent repeat blocks here until this call ends, then finds
  // the key taken and runs again from the start, which answers the committed answer.
  if (conn.execute("INSERT INTO idem (company_id, idem_key, answer, create_time) VALUES (?, ?, "
                   "'null', ?) ON CONFLICT (company_id, idem_key) DO NOTHING",
                   {call.companyId, key, now}) == 0)
    throw store::Conflict("the same create is running");
  auto answer = handler(call);
  conn.execute("UPDATE idem SET answer = ? WHERE company_id = ? AND idem_key = ?",
               {answer.dump(), call.companyId, key});
  return answer;
}

// What a prepare step hands the handler: the repeat key ("" for an edit) and the action's own
// prepared answer.
struct KeyedDraft {
  std::string key;
  std::any prepared;
};

bool creates(const CreateTest& isCreate, const Call& call) { return !isCreate || isCreate(call); }

}  // namespace

Handler idempotentCreate(Handler handler, CreateTest isCreate) {
  return [handler = std::move(handler), isCreate = std::move(isCreate)](Call& call) -> json {
    if (!creates(isCreate, call)) return handler(call);
    return runOnce(call, handler, keyOf(call, call.action));
  };
}

PreparedCreate idempotentCreate(Handler handler, CreateTest isCreate, Prepare prepare) {
  auto keyed = [handler = std::move(handler), isCreate](Call& call) -> json {
    std::string key;
    if (auto* draft = std::any_cast<KeyedDraft>(&call.prepared)) {
      key = std::move(draft->key);
      auto prepared = std::move(draft->prepared);
      call.prepared = std::move(prepared);
    } else if (creates(isCreate, call)) {
      key = keyOf(call, call.action);
    }
    return key.empty() ? handler(call) : runOnce(call, handler, key);
  };
  auto keying = [prepare = std::move(prepare), isCreate](Call& call) -> std::any {
    auto key = creates(isCreate, call) ? keyOf(call, call.action) : std::string();
    return KeyedDraft{std::move(key), prepare(call)};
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
