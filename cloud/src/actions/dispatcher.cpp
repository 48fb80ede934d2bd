#include "actions/dispatcher.h"

#include <iostream>
#include <optional>

#include "core/errors.h"
#include "core/json_text.h"
#include "services/services.h"
#include "store/on_demand_connection.h"

namespace pelor::actions {

namespace {
std::string knownKey(const std::string& token, const std::string& companyId) {
  return token + '\n' + companyId;
}

// The caller reads only "busy"; the operator's log says what the database refused.
BizError busyAnswer(const std::string& action, const std::exception& cause) {
  std::cerr << "[busy] " << action << ": " << cause.what() << std::endl;
  return err::busy();
}
}  // namespace

std::shared_ptr<const KnownMembers::Known> KnownMembers::find(const std::string& token,
                                                              const std::string& companyId) const {
  auto key = knownKey(token, companyId);
  std::lock_guard lock(mutex_);
  auto it = known_.find(key);
  return it == known_.end() ? nullptr : it->second;
}

void KnownMembers::keep(const std::string& token, const std::string& companyId,
                        const accounts::Session& session, const company::MemberContext& member) {
  auto known = std::make_shared<const Known>(Known{session, member});
  auto key = knownKey(token, companyId);
  std::lock_guard lock(mutex_);
  if (known_.size() >= kMost && !known_.contains(key)) known_.clear();
  known_[key] = std::move(known);
}

void KnownMembers::forget(const std::string& token, const std::string& companyId) {
  auto key = knownKey(token, companyId);
  std::lock_guard lock(mutex_);
  known_.erase(key);
}

void Dispatcher::checkRule(const Rule& rule, const Call& call) {
  switch (rule.access) {
    case Access::Public:
    case Access::User:
    case Access::Member:
      return;
    case Access::Admin:
      if (!call.member->allRights()) throw err::forbidden();
      return;
    case Access::Creator:
      if (call.member->role != "creator") throw err::forbidden();
      return;
    case Access::Codes:
      if (!call.member->holdsAny(rule.codes)) throw err::forbidden();
      return;
  }
}

void Dispatcher::authorize(const Rule& rule, const Envelope& env, Call& call) {
  if (rule.access != Access::Public) {
    if (!rule.needsCompany() || env.companyId.empty()) {
      call.session = services_.sessions.authenticate(call.conn, env.token);
      if (rule.needsCompany()) throw err::notMember();
    } else {
      // Every call reads both: one round trip.
      store::Rows member;
      call.session = services_.sessions.authenticate(
          call.conn, env.token,
          company::contextStatement(accounts::SessionService::userOf(env.token), env.companyId),
          member);
      call.member = company::contextOf(member, call.userId(), env.companyId);
    }
  } else if (!env.token.empty()) {
    // Public actions may still use a valid session (logout ends it, for example).
    try {
      call.session = services_.sessions.authenticate(call.conn, env.token);
    } catch (const BizError&) {
    }
  }
  checkRule(rule, call);
}

Dispatcher::Outcome Dispatcher::run(const ActionTable& table, const Envelope& env) {
  const ActionSpec* spec = table.find(env.action);
  if (!spec) throw BizError("action-not-found", "未实现的操作: " + env.action);
  try {
    if (spec->tx == Tx::Own) {
      // Its slow work between steps (hashing) holds no connection; each step retries itself.
      store::OnDemandConnection conn(db_);
      return attemptOnce(table, *spec, env, conn);
    }
    auto conn = spec->tx == Tx::Read ? db_.acquireReader() : db_.acquire();
    // An action that collided with another runs again from the start, never half of it; one
    // that ran otherwise than its Prepare step foresaw runs again at once, unforeseen.
    bool foresees = true;
    for (int attempt = 1;; ++attempt) {
      try {
        return attemptOnce(table, *spec, env, *conn, foresees);
      } catch (const store::Mispredicted&) {
        if (!foresees) throw;
        foresees = false;
        continue;
      } catch (const store::Conflict&) {
        if (attempt >= store::kConflictRetries) throw;
      }
      store::pauseBeforeRetry(attempt);
    }
  } catch (const store::Conflict& e) {
    throw busyAnswer(env.action, e);
  } catch (const store::Busy& e) {
    throw busyAnswer(env.action, e);
  } catch (const store::Unavailable&) {
    throw PlatformError(503, "database-unavailable", "数据库暂时不可用");
  }
}

// Calls that name counters queue for them before their transaction begins, on PostgreSQL (SQLite's
// single writer queues them anyway), and so do the company's other writes for its turn, shared.
// The caller is authorized first, in a read of its own, so a stranger never holds a company's
// queue; the transaction checks again in its own snapshot.
Dispatcher::Queue Dispatcher::queueKeys(const ActionTable& table, const ActionSpec& spec,
                                        const Envelope& env, Call& call) {
  if (call.conn.dialect() != store::Dialect::Postgres) return {};
  const auto& turn = table.companyTurn();
  // A read's snapshot needs no turn: it never waits for the company's postings.
  bool sharesTurn =
      spec.tx == Tx::Write && !turn.empty() && spec.rule.needsCompany() && !env.companyId.empty();
  if (spec.counters.empty() && !sharesTurn) return {};
  if (!spec.prepare)  // a prepare step has authorized the caller already
    store::inTransaction(call.conn, store::Connection::TxMode::Read,
                         [&] { authorize(spec.rule, env, call); });
  Queue queue;
  for (const auto& counter : spec.counters) {
    queue.alone.push_back(store::lockKey(env.companyId + '\n' + counter));
    queue.holdsTurn = queue.holdsTurn || counter == turn;
  }
  if (sharesTurn && !queue.holdsTurn) queue.shared = turnShared(table, spec.rule, call);
  return queue;
}

// For a caller authorized as a member of the company: a stranger never holds its turn.
std::vector<int64_t> Dispatcher::turnShared(const ActionTable& table, const Rule& rule,
                                            const Call& call) {
  const auto& turn = table.companyTurn();
  if (turn.empty() || !rule.needsCompany() || !call.member ||
      call.conn.dialect() != store::Dialect::Postgres)
    return {};
  return {store::lockKey(call.member->companyId + '\n' + turn)};
}

Dispatcher::Outcome Dispatcher::attemptOnce(const ActionTable& table, const ActionSpec& spec,
                                            const Envelope& env, store::Connection& conn,
                                            bool foresees) {
  Call call{.data = env.data,
            .clientInfo = env.clientInfo,
            .companyId = env.companyId,
            .token = env.token,
            .baseUrl = env.baseUrl,
            .clientAddress = env.clientAddress,
            .action = env.action,
            .idempotencyKey = env.idempotencyKey,
            .conn = conn,
            .services = services_,
            .nowMs = services_.clock.nowMs()};
  Outcome outcome;
  if (spec.tx == Tx::Own) {
    authorize(spec.rule, env, call);
    call.turnShared = turnShared(table, spec.rule, call);
    try {
      outcome.data = spec.handler(call);
    } catch (const nlohmann::json::exception&) {
      throw err::badParam("参数格式错误");
    }
  } else {
    if (spec.prepare) prepare(spec, env, call);
    auto keys = queueKeys(table, spec, env, call);
    std::optional<store::KeyLocks> queue;
    if (!keys.alone.empty() || !keys.shared.empty()) queue.emplace(conn, keys.alone, keys.shared);
    using Mode = store::Connection::TxMode;
    conn.begin(spec.tx == Tx::Read ? Mode::Read : keys.holdsTurn ? Mode::Turn : Mode::Write);
    try {
      // Sent with the check of the caller, which the write authorizes again below.
      if (foresees) conn.runAhead(std::move(call.foreseen));
      if (spec.readAhead) conn.readAhead(spec.readAhead(call));
      if (spec.readAheadAsMember) {
        readAheadAsMember(spec, env, call);
      } else {
        authorize(spec.rule, env, call);
      }
      outcome.data = spec.handler(call);
      conn.commit();
    } catch (const nlohmann::json::exception&) {
      conn.rollback();
      throw err::badParam("参数格式错误");
    } catch (const BizError&) {
      if (call.keepWritesOnRefusal)
        conn.commit();
      else
        conn.rollback();
      throw;
    } catch (...) {
      conn.rollback();
      throw;
    }
  }
  if (call.afterCommit) call.afterCommit();
  outcome.dataText = std::move(call.dataText);
  outcome.dataShared = call.dataShared;
  if (call.session && spec.rule.access != Access::Public &&
      services_.sessions.renewalDue(*call.session))
    outcome.newToken = renew(conn, env.token, *call.session);
  return outcome;
}

// The caller is authorized here too, so a stranger never makes the server do the work; the
// write transaction authorizes again in its own snapshot.
void Dispatcher::prepare(const ActionSpec& spec, const Envelope& env, Call& call) {
  try {
    call.prepared = store::inTransaction(call.conn, store::Connection::TxMode::Read, [&] {
      authorize(spec.rule, env, call);
      return spec.prepare(call);
    });
  } catch (const nlohmann::json::exception&) {
    throw err::badParam("参数格式错误");
  }
}

// Only where the store sends reads ahead, and only for a token and company this process has
// authorized before: a stranger's call makes the store read nothing.
void Dispatcher::readAheadAsMember(const ActionSpec& spec, const Envelope& env, Call& call) {
  if (call.conn.dialect() != store::Dialect::Postgres || env.token.empty() || env.companyId.empty())
    return authorize(spec.rule, env, call);
  if (auto known = knownMembers_.find(env.token, env.companyId)) {
    call.session = known->session;
    call.member = known->member;
    std::vector<store::Statement> reads;
    try {
      reads = spec.readAheadAsMember(call);
    } catch (...) {
      // Whatever the call's data cannot be read for is the handler's to refuse, once checked.
    }
    call.session.reset();
    call.member.reset();
    call.conn.readAhead(std::move(reads));
  }
  try {
    authorize(spec.rule, env, call);
  } catch (...) {
    knownMembers_.forget(env.token, env.companyId);
    throw;
  }
  if (call.session && call.member)
    knownMembers_.keep(env.token, env.companyId, *call.session, *call.member);
}

// Renewal is its own small write, so read-only actions never take the write lock; when the
// database is busy the old token simply stays in use until a later call renews it. Of calls
// racing with the same old token, one renews.
nlohmann::json Dispatcher::renew(store::Connection& conn, const std::string& token,
                                 const accounts::Session& session) {
  try {
    auto renewed = store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
      return services_.sessions.renew(conn, token, session);
    });
    if (renewed) return {{"token", renewed->token}, {"tokenExpired", renewed->tokenExpired}};
  } catch (const store::Conflict&) {
  } catch (const store::Busy&) {
  }
  return nullptr;
}

std::string Reply::dump() const {
  std::string out;
  appendTo(out);
  return out;
}

void Reply::appendTo(std::string& out) const {
  if (!dataText) return json_text::appendValue(out, body);
  // The text stands where the value would in `body`, members in key order, so an answer
  // reads the same whichever way it was made.
  out.reserve(out.size() + dataText->size() + 256);
  out += '{';
  bool placed = false;
  auto placeData = [&] {
    json_text::appendKey(out, dataKey);
    out += *dataText;
    placed = true;
  };
  for (const auto& [key, value] : body.items()) {
    if (!placed && dataKey < key) placeData();
    json_text::appendKey(out, key);
    json_text::appendValue(out, value);
  }
  if (!placed) placeData();
  out += '}';
}

Reply Dispatcher::callFunction(const ActionTable& table, const Envelope& env) {
  try {
    auto outcome = run(table, env);
    Reply reply{{{"code", 0}, {"message", ""}}, std::move(outcome.dataText)};
    reply.sharedText = outcome.dataShared;
    if (!reply.dataText) reply.body["data"] = std::move(outcome.data);
    if (!outcome.newToken.is_null()) reply.body["newToken"] = std::move(outcome.newToken);
    return reply;
  } catch (const BizError& e) {
    return {{{"code", e.code()}, {"message", e.what()}, {"data", nullptr}}, nullptr};
  }
}

Reply Dispatcher::callObject(const ActionTable& table, const Envelope& env) {
  try {
    auto outcome = run(table, env);
    nlohmann::json answer =
        outcome.data.is_object() ? std::move(outcome.data) : nlohmann::json::object();
    answer["errCode"] = 0;
    if (!outcome.newToken.is_null()) answer["newToken"] = std::move(outcome.newToken);
    return {std::move(answer), nullptr};
  } catch (const BizError& e) {
    return {{{"errCode", e.code()}, {"errMsg", e.what()}}, nullptr};
  }
}

}  // namespace pelor::actions
