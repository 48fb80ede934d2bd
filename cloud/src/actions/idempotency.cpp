#include "actions/idempotency.h"

#include <any>
#include <optional>

#include "actions/params.h"
#include "core/crypto.h"
#include "services/services.h"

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
      {call.companyId, key, call.nowMs - kIdempotencyWindowMs});
  if (!live) return std::nullopt;
  return json::parse(live->text("answer"));
}

// The claim of the key for this call, replacing a key past its window; it changes no row while
// a live key holds (on PostgreSQL it first waits for a repeat still running, then finds its key).
store::Statement claimStatement(const Call& call, const std::string& key) {
  return {
      "INSERT INTO idem (company_id, idem_key, answer, create_time) VALUES (?, ?, 'null', ?) "
      "ON CONFLICT (company_id, idem_key) DO UPDATE SET answer = excluded.answer, "
      "create_time = excluded.create_time WHERE idem.create_time <= ?",
      {call.companyId, key, call.nowMs, call.nowMs - kIdempotencyWindowMs}};
}

// Claims the key inside the call's own write transaction; false while a live key holds.
bool claim(Call& call, const std::string& key) {
  auto statement = claimStatement(call, key);
  return call.conn.execute(statement.sql, statement.params) != 0;
}

// Claimed before the work: a repeat that committed first, or commits while this call waits for
// its claim, is answered with its answer instead of running into what it already did (a code
// now taken, stock already spent).
json runOnce(Call& call, const Handler& handler, const std::string& key) {
  if (!claim(call, key)) {
    if (auto repeated = storedAnswer(call, key)) return *repeated;
    throw store::Conflict("the same create is running");
  }
  auto answer = handler(call);
  call.conn.executeLater("UPDATE idem SET answer = ? WHERE company_id = ? AND idem_key = ?",
                         {answer.dump(), call.companyId, key});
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
    return runOnce(call, handler, keyOf(call, call.action));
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
    }
    return key.empty() ? handler(call) : runOnce(call, handler, key);
  };
  // A repeat that has committed is found here, off the write lock; one that commits after this
  // look is met by the claim.
  // The claim is the write's first statement, foreseen with whatever the action's step foresees.
  auto keying = [prepare = std::move(prepare), isCreate](Call& call) -> std::any {
    if (!creates(isCreate, call)) return KeyedDraft{{}, std::nullopt, prepare(call)};
    auto key = keyOf(call, call.action);
    if (auto repeated = storedAnswer(call, key)) return KeyedDraft{{}, std::move(repeated), {}};
    auto prepared = prepare(call);
    call.foreseen.insert(call.foreseen.begin(), {claimStatement(call, key), true});
    return KeyedDraft{std::move(key), std::nullopt, std::move(prepared)};
  };
  return {std::move(keyed), std::move(keying)};
}

CreateTest whenEmpty(std::string field) {
  return [field = std::move(field)](const Call& call) {
    return textField(call.data, field.c_str(), Text::Any).empty();
  };
}

int64_t sweepIdempotencyKeys(store::Connection& conn, int64_t nowMs) {
  return conn.execute("DELETE FROM idem WHERE create_time <= ?", {nowMs - kIdempotencyWindowMs});
}

void forgetIdempotencyKeys(store::Connection& conn, const std::string& companyId) {
  conn.execute("DELETE FROM idem WHERE company_id = ?", {companyId});
}

}  // namespace pelor::actions
