// What the company context costs a call: a member holding 20 enabled roles (15 codes each) and
// rights of his own calls, through the dispatcher in this process, a no-op that needs a
// permission code (token, membership, roles and rights read, the code checked) and the same
// no-op for any signed-in user (token only). The calls alternate, one at a time, so both see
// the same machine; prints p50 and p99 of each and what the company context adds.
//   pelor-bench-rights --data DIR [--database postgresql://...] [--calls 20000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/schema.h"
#include "catalog/catalog.h"
#include "company/company_store.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/ids.h"
#include "services/services.h"
#include "store/migrations.h"
#include "store/postgres_database.h"
#include "store/sqlite_database.h"

namespace {

using namespace pelor;
using Timer = std::chrono::steady_clock;

// Twenty roles of fifteen codes give 300 code slots; codes come from the catalogue in turn, so a
// catalogue of fewer than 300 codes repeats codes across roles.
constexpr int kRoles = 20;
constexpr int kCodesPerRole = 15;

// The member's company, his 20 roles and a session; answers his token.
std::string seedMember(store::Database& db, Services& services, std::string& companyId,
                       std::string& lastCode) {
  auto conn = db.acquire();
  // The users, company, roles, membership and session all go in within one write transaction on
  // one connection, and the session token is what comes back out.
  return store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
    auto now = services.clock.nowMs();
    auto owner = accounts::createUser(*conn, {"bench-owner", "", "", "Owner"}, now);
    auto clerk = accounts::createUser(*conn, {"bench-clerk", "", "", "Clerk"}, now);
    companyId = company::createCompany(*conn, "Bench", owner, now);
    std::vector<std::string> codes;
    for (const auto& entry : catalog::permission_catalogue().at("codes"))
      codes.push_back(entry.at("code"));
    std::vector<std::string> roleIds;
    for (int r = 0; r < kRoles; ++r) {
      nlohmann::json held = nlohmann::json::array();
      for (int c = 0; c < kCodesPerRole; ++c)
        held.push_back(codes[(r * kCodesPerRole + c) % codes.size()]);
      // Ends as the final code of role 19 (entry 299 modulo catalogue size), the one code the
      // gated action asks for.
      lastCode = held.back();
      roleIds.push_back(newId(now));
      conn->execute(
          "INSERT INTO role (_id, company_id, name, state, permissions, create_time, update_time) "
          "VALUES (?, ?, ?, 1, ?, ?, ?)",
          {roleIds.back(), companyId, "角色" + std::to_string(r), held.dump(), now, now});
    }
    // The clerk holds all 20 role ids plus four rights of his own, the load the gated call reads.
    company::addMember(*conn,
                       {companyId,
                        clerk,
                        "Clerk",
                        "",
                        roleIds,
                        {"all-price", "all-wh", "query-orders-all", "query-store-all"}},
                       now);
    return services.sessions.issue(*conn, clerk).token;
  });
}

struct Percentiles {
  double p50, p99;
};

// Takes the samples by value, so sorting leaves the caller's vector as it was.
Percentiles percentiles(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    // Index floor(q*n), clamped to n-1: with 20000 samples p50 reads index 10000 and p99 index
    // 19800.
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
  };
  return {at(0.50), at(0.99)};
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data;
  std::string database;
  int calls = 20000;
  // Flags are read in pairs; an unknown flag is skipped with its value, and a last flag with no
  // value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--data")
      data = argv[i + 1];
    else if (flag == "--database")
      database = argv[i + 1];
    else if (flag == "--calls")
      calls = std::stoi(argv[i + 1]);
  }
  if (data.empty()) {
    std::cerr << "usage: pelor-bench-rights --data DIR [--database URL] [--calls N]\n";
    return 2;
  }
  crypto::init();
  std::filesystem::create_directories(data);
  std::unique_ptr<store::Database> db;
  if (database.empty())
    db = std::make_unique<store::SqliteDatabase>(data / "vendalo.db", 4);
  else
    db = std::make_unique<store::PostgresDatabase>(database, 4);
  // The schema must be in place before seedMember writes its rows.
  store::migrate(*db, schemaSteps());
  SystemClock clock;
  Services services(clock, accounts::HashCost::minimal(), accounts::logSmsSender(), std::nullopt,
                    data / "files");
  std::string companyId, code;
  auto token = seedMember(*db, services, companyId, code);

  actions::ActionTable table;
  // Both actions share this no-op, so the gap between them comes only from their gates.
  auto noop = [](actions::Call&) { return nlohmann::json(nullptr); };
  table.add("bench/signedIn", actions::signedIn(), actions::Tx::Read, noop);
  table.add("bench/member", actions::anyOf({code}), actions::Tx::Read, noop);
  actions::Dispatcher dispatcher(*db, services);
  // Each sample times the whole dispatcher call for one envelope carrying the same company and
  // token.
  auto timed = [&](const char* action) {
    actions::Envelope env;
    env.action = action;
    env.companyId = companyId;
    env.token = token;
    auto start = Timer::now();
    auto reply = dispatcher.callFunction(table, env);
    double ms = std::chrono::duration<double, std::milli>(Timer::now() - start).count();
    // A reply without a code counts as 0; any refusal ends the run, so no refused call reaches the
    // percentiles.
    if (reply.body.value("code", nlohmann::json(0)) != 0) {
      std::cerr << action << " refused: " << reply.dump() << "\n";
      std::exit(1);
    }
    return ms;
  };
  // Warm-up runs calls/10 pairs whose times are discarded.
  for (int i = 0; i < calls / 10; ++i) timed("bench/signedIn"), timed("bench/member");  // warm-up
  std::vector<double> plain, member;
  // Alternating the two actions within each iteration exposes both to the same load and drift.
  for (int i = 0; i < calls; ++i) {
    plain.push_back(timed("bench/signedIn"));
    member.push_back(timed("bench/member"));
  }
  auto p = percentiles(plain), m = percentiles(member);
  std::printf("no-op (token only)            p50 %.3f  p99 %.3f ms\n", p.p50, p.p99);
  std::printf("no-op with company context    p50 %.3f  p99 %.3f ms  (20 roles × 15 codes)\n", m.p50,
              m.p99);
  // These are differences of percentiles, not percentiles of per-call differences.
  std::printf("company context adds          p50 %.3f  p99 %.3f ms\n", m.p50 - p.p50,
              m.p99 - p.p99);
  return 0;
}
