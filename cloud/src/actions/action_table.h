#pragma once
// One table per cloud function (or cloud object): action name → who may call it, whether it
// writes, and the handler. An action the table does not know is refused, never guessed.
#include <any>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "accounts/session_service.h"
#include "company/company_context.h"
#include "core/errors.h"
#include "store/database.h"

namespace pelor {
struct Services;
}

namespace pelor::actions {

enum class Access {
  Public,   // anyone, signed in or not
  User,     // a valid token, no company needed
  Member,   // an active member of the company named in the call
  Admin,    // role creator or admin
  Creator,  // the company's creator
  Codes,    // a member holding any of the listed permission codes
};

struct Rule {
  Access access;
  std::vector<std::string> codes;
  bool needsCompany() const { return access >= Access::Member; }
};

inline Rule publicAccess() { return {Access::Public, {}}; }
inline Rule signedIn() { return {Access::User, {}}; }
inline Rule anyMember() { return {Access::Member, {}}; }
inline Rule adminOnly() { return {Access::Admin, {}}; }
inline Rule creatorOnly() { return {Access::Creator, {}}; }
inline Rule anyOf(std::vector<std::string> codes) { return {Access::Codes, std::move(codes)}; }

enum class Tx {
  Read,
  Write,
  // The handler opens its own transactions (`writeStep`), because it does slow work
  // (password hashing) that must not hold the database's write lock.
  Own,
};

// Everything a handler may use; `user` and `member` are set as the rule demands.
struct Call {
  const nlohmann::json& data;
  const nlohmann::json& clientInfo;
  const std::string& companyId;  // named in the envelope; "" when none
  const std::string& token;
  const std::string& baseUrl;         // where this server is reached, for absolute file URLs
  const std::string& clientAddress;   // the peer's IP address, for limits per client
  const std::string& action;          // the action's name
  const std::string& idempotencyKey;  // the client's Idempotency-Key header, "" when none
  std::optional<accounts::Session> session{};
  std::optional<company::MemberContext> member{};
  store::Connection& conn;
  Services& services;
  // Set by handlers whose refusals must still be recorded (failed sign-ins, used captchas);
  // they write nothing else before such a refusal.
  bool keepWritesOnRefusal = false;
  // JSON text answered instead of the handler's value: a large answer written straight as
  // text, or static data serialised once and the same for many callers (`dataShared`: the
  // transport keeps the compressed form of those).
  std::shared_ptr<const std::string> dataText{};
  bool dataShared = false;
  // The moment the call began: its Prepare step and its write date what they write by it, so
  // the write runs the statements the Prepare step foresaw.
  int64_t nowMs = 0;
  // What the action's Prepare step answered (empty when it has none).
  std::any prepared{};
  // The first statements the write transaction is expected to run, as the Prepare step foresaw
  // them: sent with the transaction's first round trip (store::Connection::runAhead).
  std::vector<store::Expected> foreseen{};
  // Work of its own transactions that follows the handler's, once that has committed (an export
  // stored and counted toward the company's quota); what it throws is the call's answer.
  std::function<void()> afterCommit{};
  // The company's turn, held shared by each write step of a Tx::Own handler (see
  // ActionTable::setCompanyTurn); empty where nothing is held.
  std::vector<int64_t> turnShared{};

  const std::string& userId() const { return session->userId; }
  std::string deviceId() const;
};

// One write transaction inside a `Tx::Own` handler, under the dispatcher's rules: commit on
// return; on a refusal, commit only what the handler said to keep; otherwise roll back.
// A collision with another transaction runs the step again, a bounded number of times.
template <typename Work>
auto writeStep(Call& call, Work&& work) {
  for (int attempt = 1;; ++attempt) {
    std::optional<store::KeyLocks> turn;
    if (!call.turnShared.empty()) turn.emplace(call.conn, std::vector<int64_t>{}, call.turnShared);
    call.conn.begin(store::Connection::TxMode::Write);
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        call.conn.commit();
        return;
      } else {
        auto result = work();
        call.conn.commit();
        return result;
      }
    } catch (const store::Conflict&) {
      call.conn.rollback();
      if (attempt >= store::kConflictRetries) throw;
    } catch (const BizError&) {
      if (call.keepWritesOnRefusal)
        call.conn.commit();
      else
        call.conn.rollback();
      throw;
    } catch (...) {
      call.conn.rollback();
      throw;
    }
    store::pauseBeforeRetry(attempt);
  }
}

using Handler = std::function<nlohmann::json(Call&)>;

// Counters of the call's company a Tx::Write action may bump (settings/numbering.h names them).
// Calls naming one of the same counters run their transactions one after another instead of
// colliding and running again; a counter bumped without being named stays correct, only slower.
// They are taken in the order named, and the table takes every pair in one order (add refuses
// the other): name the one most calls share first, so that a call never holds a counter while it
// waits in that longest queue, and others naming the counter never wait behind it there.
using Counters = std::vector<std::string>;

// Work a Tx::Write action does before its write transaction, in a read transaction of its own
// after the caller is authorized: reading and computing what the writes need, so the write lock
// is held for the writes. The answer reaches the handler as `call.prepared`; the handler checks
// again, under the lock, whatever it relies on that another call may have changed since. A
// refusal thrown here is the call's answer.
using Prepare = std::function<std::any(Call&)>;

// Reads a Tx::Read handler will make, built from what the call names before anyone is checked
// (its token, its company): sent along with the caller's check, in the same round trip where
// the store can, and answered to the handler's own query of the same text and parameters. Their
// rows are never seen unless the check passes: a refused call's transaction drops them.
using ReadAhead = std::function<std::vector<store::Statement>(const Call&)>;
// Reads a Tx::Read handler will make as the member: built for the member (and session) the same
// token and company were last authorized as by this process, when there is one, and sent along
// with the caller's check like ReadAhead's. Only a guess: the handler is answered from them only
// where its own query, built for the member the check found, has the same text and parameters;
// the others are dropped with the transaction.
using ReadAheadAsMember = ReadAhead;

struct ActionSpec {
  Rule rule;
  Tx tx;
  Handler handler;
  Counters counters;
  Prepare prepare;
  ReadAhead readAhead;
  ReadAheadAsMember readAheadAsMember;
  // Its answer is built whole in memory from a whole list (an export's workbook): the server
  // runs only a few such calls at once.
  bool heavy = false;
};

class ActionTable {
 public:
  void add(const std::string& name, Rule rule, Tx tx, Handler handler, Counters counters = {},
           Prepare prepare = {});
  // Gives the Tx::Read action `name`, added before, the reads it makes ahead.
  void readAhead(const std::string& name, ReadAhead reads);
  // Gives the Tx::Read action `name`, added before, the reads it makes ahead as the member.
  void readAheadAsMember(const std::string& name, ReadAheadAsMember reads);
  const ActionSpec* find(const std::string& name) const;
  std::vector<std::string> names() const;
  // Makes `counter` the company's turn: a Tx::Write action naming it (first, before any other
  // counter) holds it alone, and every other write of the company holds it shared, so no write
  // of the company runs beside one holding it. Such a write needs no serializable checks
  // (store::Connection::TxMode::Turn), which would count other companies' writes to the same
  // tables as conflicts.
  void setCompanyTurn(const std::string& counter);
  // The company's turn; empty when none is set.
  const std::string& companyTurn() const { return companyTurn_; }
  // Names of code rules that are not in `known`; empty when the table is sound.
  std::vector<std::string> unknownCodes(const std::unordered_set<std::string>& known) const;

 private:
  ActionSpec& readerSpec(const std::string& name);
  void keepCounterOrder(const std::string& name, const Counters& counters);
  void checkTurnFirst(const std::string& name, const Counters& counters) const;
  std::unordered_map<std::string, ActionSpec> specs_;
  std::string companyTurn_;
  // For each counter, those some action takes right after it.
  std::unordered_map<std::string, std::unordered_set<std::string>> takenAfter_;
};

}  // namespace pelor::actions
