#pragma once
// Runs one call through the layers: session → company scope → permission → handler, all in
// one transaction, and shapes the answer of a cloud function or a cloud object.
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::actions {

struct Envelope {
  std::string action;
  nlohmann::json data = nlohmann::json::object();
  std::string companyId;  // "" when the page has not chosen one
  nlohmann::json clientInfo = nlohmann::json::object();
  std::string token;           // from the `token` header
  std::string baseUrl;         // scheme://host of this server as the caller reached it
  std::string clientAddress;   // the peer's IP address, which the caller cannot choose
  std::string idempotencyKey;  // the `Idempotency-Key` header, "" when none (or too long)
};

// An answer ready to send; `dataText`, when set, is spliced in as the value of `dataKey`.
struct Reply {
  nlohmann::json body;
  std::shared_ptr<const std::string> dataText;
  std::string dataKey = "data";
  bool sharedText = false;  // `dataText` is the same for many callers (see Call::dataShared)
  std::string dump() const;
  // Appends the same text to `out` (one buffer for large answers).
  void appendTo(std::string& out) const;
};

// Who the calls of a token in a company were last authorized as, by this process: the member
// the next such call's reads ahead are built for (ReadAheadAsMember). A hint only, never a
// right; bounded, and forgotten when that token's check fails.
class KnownMembers {
 public:
  struct Known {
    accounts::Session session;
    company::MemberContext member;
  };
  std::shared_ptr<const Known> find(const std::string& token, const std::string& companyId) const;
  void keep(const std::string& token, const std::string& companyId,
            const accounts::Session& session, const company::MemberContext& member);
  void forget(const std::string& token, const std::string& companyId);

 private:
  static constexpr std::size_t kMost = 4096;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Known>> known_;
};

class Dispatcher {
 public:
  Dispatcher(store::Database& db, Services& services) : db_(db), services_(services) {}
  // `{ code, message, data, newToken? }`; a refusal has a truthy code.
  Reply callFunction(const ActionTable& table, const Envelope& call);
  // `{ errCode, errMsg?, ...answer, newToken? }`.
  Reply callObject(const ActionTable& table, const Envelope& call);

 private:
  struct Outcome {
    nlohmann::json data;
    std::shared_ptr<const std::string> dataText;
    bool dataShared = false;
    nlohmann::json newToken;  // null unless renewed
  };
  Outcome run(const ActionTable& table, const Envelope& call);
  // `foresees`: the write transaction is sent what the Prepare step foresaw it running.
  Outcome attemptOnce(const ActionTable& table, const ActionSpec& spec, const Envelope& env,
                      store::Connection& conn, bool foresees = true);
  nlohmann::json renew(store::Connection& conn, const std::string& token,
                       const accounts::Session& session);
  void authorize(const Rule& rule, const Envelope& env, Call& call);
  // The keys a write queues on before its transaction, alone and shared.
  struct Queue {
    std::vector<int64_t> alone, shared;
    bool holdsTurn = false;  // the company's turn, alone
  };
  Queue queueKeys(const ActionTable& table, const ActionSpec& spec, const Envelope& env,
                  Call& call);
  static std::vector<int64_t> turnShared(const ActionTable& table, const Rule& rule,
                                         const Call& call);
  void prepare(const ActionSpec& spec, const Envelope& env, Call& call);
  void readAheadAsMember(const ActionSpec& spec, const Envelope& env, Call& call);
  static void checkRule(const Rule& rule, const Call& call);

  store::Database& db_;
  Services& services_;
  KnownMembers knownMembers_;
};

}  // namespace pelor::actions
