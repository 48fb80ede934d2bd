#include "actions/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "accounts/user_store.h"
#include "actions/idempotency.h"
#include "actions/params.h"
#include "company/company_store.h"
#include "core/errors.h"
#include "fixture.h"
#include "settings/numbering.h"
#include "store/database.h"

using namespace pelor;
using namespace pelor::actions;
using nlohmann::json;

class DispatcherTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  ActionTable table;
  Dispatcher dispatcher{f.db, f.services};
  std::string shop, otherShop, ownerToken, clerkToken, adminToken, outsiderToken;

  void SetUp() override {
    auto conn = f.db.acquire();
    auto user = [&](const char* name) {
      return accounts::createUser(*conn, {name, "", "", name}, f.clock.now);
    };
    auto owner = user("owner"), clerk = user("clerk"), admin = user("admin1"),
         outsider = user("outsider");
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    otherShop = company::createCompany(*conn, "Other", outsider, f.clock.now);
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    company::addMember(*conn, {shop, clerk, "Clerk", "", {}, {"sales-orders-create"}}, f.clock.now);
    company::addMember(*conn, {shop, admin, "Admin", "", {"manager-admin"}, {}}, f.clock.now);
    company::addMember(*conn, {otherShop, outsider, "Outsider", "", {}, {}}, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    clerkToken = f.services.sessions.issue(*conn, clerk).token;
    adminToken = f.services.sessions.issue(*conn, admin).token;
    outsiderToken = f.services.sessions.issue(*conn, outsider).token;

    auto ok = [](Call&) { return json{{"ok", true}}; };
    table.add("t/public", publicAccess(), Tx::Read, ok);
    table.add("t/user", signedIn(), Tx::Read, ok);
    table.add("t/member", anyMember(), Tx::Read, ok);
    table.add("t/sales", anyOf({"sales-orders-create", "sales-orders-approve"}), Tx::Read, ok);
    table.add("t/goods", anyOf({"goods-edit"}), Tx::Read, ok);
    table.add("t/admin", adminOnly(), Tx::Read, ok);
    table.add("t/creator", creatorOnly(), Tx::Read, ok);
    table.add("t/typed", publicAccess(), Tx::Read, [](Call& call) {
      return json(call.data.at("n").get<int>() + textField(call.data, "s").size());
    });
    table.add("t/typed-own", publicAccess(), Tx::Own,
              [](Call& call) { return json(call.data.at("n").get<int>()); });
    auto recordThenRefuse = [](bool keep) {
      return [keep](Call& call) -> json {
        call.conn.execute(
            "INSERT INTO login_failure (account, device_id, time) VALUES ('a', 'd', 1)");
        call.keepWritesOnRefusal = keep;
        throw BizError("refused", "no");
      };
    };
    table.add("t/refuse", publicAccess(), Tx::Write, recordThenRefuse(false));
    table.add("t/refuse-kept", publicAccess(), Tx::Write, recordThenRefuse(true));
  }

  json call(const std::string& action, const std::string& token, const std::string& company,
            json data = json::object()) {
    Envelope env;
    env.action = action;
    env.token = token;
    env.companyId = company;
    env.data = std::move(data);
    return json::parse(dispatcher.callFunction(table, env).dump());
  }
  int64_t failures() {
    return f.db.acquire()->queryOne("SELECT COUNT(*) AS n FROM login_failure")->integer("n");
  }
};

TEST_F(DispatcherTest, EveryLayerRefusesWhatItMust) {
  struct Case {
    const char* action;
    std::string token, company;
    json expected;
  } cases[] = {
      {"t/public", "", "", 0},
      {"t/user", "", "", "uni-id-check-token-failed"},
      {"t/user", "forged", "", "uni-id-check-token-failed"},
      {"t/user", clerkToken, "", 0},
      {"t/member", clerkToken, "", "uni-id-company-member-failed"},
      {"t/member", "forged", shop, "uni-id-check-token-failed"},
      {"t/member", clerkToken, shop, 0},
      {"t/member", outsiderToken, shop, "uni-id-company-member-failed"},
      {"t/member", clerkToken, otherShop, "uni-id-company-member-failed"},
      {"t/sales", clerkToken, shop, 0},
      {"t/goods", clerkToken, shop, 403},
      {"t/goods", ownerToken, shop, 0},
      {"t/goods", adminToken, shop, 0},
      {"t/admin", clerkToken, shop, 403},
      {"t/admin", adminToken, shop, 0},
      {"t/creator", adminToken, shop, 403},
      {"t/creator", ownerToken, shop, 0},
      {"t/nothing", ownerToken, shop, "action-not-found"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.action, c.token, c.company);
    EXPECT_EQ(answer["code"], c.expected) << c.action << " " << answer.dump();
    if (c.expected != 0) {
      EXPECT_FALSE(answer["message"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(call("t/nothing", "", "")["message"], "未实现的操作: t/nothing");
}

TEST_F(DispatcherTest, ExpiredTokenIsRefusedAndANearlyExpiredOneRenewed) {
  f.clock.now += accounts::SessionService::kLifetimeMs - accounts::SessionService::kRenewWithinMs;
  auto answer = call("t/user", clerkToken, "");
  ASSERT_EQ(answer["code"], 0);
  auto renewed = answer["newToken"]["token"].get<std::string>();
  EXPECT_EQ(call("t/user", renewed, "").count("newToken"), 0u);
  auto inFlight = call("t/user", clerkToken, "");  // the old token, within its grace
  EXPECT_EQ(inFlight["code"], 0);
  EXPECT_EQ(inFlight.count("newToken"), 0u);  // renewed once only
  f.clock.now += accounts::SessionService::kRenewGraceMs;
  EXPECT_EQ(call("t/user", clerkToken, "")["code"], "uni-id-token-expired");
  EXPECT_EQ(call("t/member", clerkToken, shop)["code"], "uni-id-token-expired");
  f.clock.now += accounts::SessionService::kRenewWithinMs;
  EXPECT_EQ(call("t/user", clerkToken, "")["code"], "uni-id-token-expired");
  EXPECT_EQ(call("t/user", renewed, "")["code"], 0);
}

TEST_F(DispatcherTest, WrongTypesInDataAreBusinessErrors) {
  EXPECT_EQ(call("t/typed", "", "", {{"n", 1}, {"s", "ab"}})["data"], 3);
  EXPECT_EQ(call("t/typed", "", "", {{"n", "1"}})["code"], "invalid-param");
  EXPECT_EQ(call("t/typed", "", "", {{"n", 1}, {"s", 5}})["code"], "invalid-param");
  EXPECT_EQ(call("t/typed", "", "", {})["code"], "invalid-param");
  EXPECT_EQ(call("t/typed-own", "", "", {{"n", 2}})["data"], 2);
  EXPECT_EQ(call("t/typed-own", "", "", {{"n", "2"}})["code"], "invalid-param");
}

TEST(Params, WholeNumbersOutsideTheFieldsRangeAreRefused) {
  struct Case {
    json value;
    std::optional<int64_t> read;  // empty: refused
  } cases[] = {
      {json(7), 7},
      {json("7"), 7},
      {json(""), -1},  // the fallback
      {json(INT64_MAX), INT64_MAX},
      {json(std::numeric_limits<uint64_t>::max()), std::nullopt},  // not −1
      {json(uint64_t{1} << 63), std::nullopt},
      {json("18446744073709551615"), std::nullopt},
      {json(1.5), std::nullopt},
  };
  for (const auto& c : cases) {
    json data = {{"n", c.value}};
    if (c.read)
      EXPECT_EQ(integerField(data, "n", -1), *c.read) << c.value.dump();
    else
      EXPECT_THROW(integerField(data, "n", -1), BizError) << c.value.dump();
  }
  EXPECT_EQ(integerField({{"n", 3}}, "n", 0, 0, 3), 3);
  EXPECT_THROW(integerField({{"n", 4}}, "n", 0, 0, 3), BizError);
  EXPECT_THROW(integerField({{"n", -1}}, "n", 0, 0, 3), BizError);
  for (auto bad : {json(-1), json(INT64_MAX), json(INT64_MIN), json(kLastDateMs + 1)})
    EXPECT_THROW(dateField({{"d", bad}}, "d", 0), BizError) << bad.dump();
  EXPECT_EQ(dateField({{"d", kLastDateMs}}, "d", 0), kLastDateMs);
}

// Every list and report reads its date range here: a moment in ms or a company day.
TEST(Params, DateRangeBoundsTakeMomentsOrCompanyDays) {
  const int64_t jan15 = companyDayStart("2027-01-15");
  EXPECT_EQ(jan15, 1'799'942'400'000);  // 2027-01-15 00:00 at UTC+8
  struct Case {
    json value;
    std::optional<int64_t> start, end;  // both empty: none sent
    bool refused = false;
  } cases[] = {
      {json(jan15 + 5), jan15 + 5, jan15 + 5},
      {json(std::to_string(jan15 + 5)), jan15 + 5, jan15 + 5},
      {json("2027-01-15"), jan15, jan15 + calendar::kDayMs - 1},
      {json(""), std::nullopt, std::nullopt},
      {json(nullptr), std::nullopt, std::nullopt},
      {json(-1), {}, {}, true},
      {json("-1"), {}, {}, true},
      {json(kLastDateMs + 1), {}, {}, true},
      {json(std::numeric_limits<uint64_t>::max()), {}, {}, true},
      {json("2027-02-30"), {}, {}, true},
      {json("15/01/2027"), {}, {}, true},
      {json(1.5), {}, {}, true},
      {json::array(), {}, {}, true},
  };
  for (const auto& c : cases) {
    json data = {{"day", c.value}};
    if (c.refused) {
      EXPECT_THROW(rangeStartField(data, "day"), BizError) << c.value.dump();
      EXPECT_THROW(rangeEndField(data, "day"), BizError) << c.value.dump();
      continue;
    }
    EXPECT_EQ(rangeStartField(data, "day"), c.start) << c.value.dump();
    EXPECT_EQ(rangeEndField(data, "day"), c.end) << c.value.dump();
  }
}

TEST_F(DispatcherTest, ARefusalRollsBackUnlessTheHandlerKeepsItsRecord) {
  EXPECT_EQ(call("t/refuse", "", "")["code"], "refused");
  EXPECT_EQ(failures(), 0);
  EXPECT_EQ(call("t/refuse-kept", "", "")["code"], "refused");
  EXPECT_EQ(failures(), 1);
}

TEST_F(DispatcherTest, ObjectAnswersCarryErrCode) {
  Envelope env;
  env.action = "t/user";
  EXPECT_EQ(dispatcher.callObject(table, env).body["errCode"], "uni-id-check-token-failed");
  env.action = "t/public";
  auto answer = dispatcher.callObject(table, env).body;
  EXPECT_EQ(answer["errCode"], 0);
  EXPECT_EQ(answer["ok"], true);
}

TEST_F(DispatcherTest, HandlersSeeTheClientAddressTheTransportGave) {
  table.add("t/address", publicAccess(), Tx::Read,
            [](Call& call) { return json(call.clientAddress); });
  Envelope env;
  env.action = "t/address";
  env.clientAddress = "203.0.113.7";
  EXPECT_EQ(dispatcher.callFunction(table, env).body["data"], "203.0.113.7");
}

// A collision re-runs the whole action, keeping none of a failed try's writes; one that
// keeps colliding, or a database that stays busy, is a business error the page can show.
TEST_F(DispatcherTest, CollisionsRunTheActionAgainAndBusyIsABusinessError) {
  struct Case {
    Tx tx;
    int collisions;  // how many tries fail before one succeeds
    bool busy;       // the database stays locked instead
    json code;
    int runs;
    int64_t rows;
  } cases[] = {
      {Tx::Write, 0, false, 0, 1, 1},
      {Tx::Write, 2, false, 0, 3, 1},
      {Tx::Write, 99, false, "server-busy", store::kConflictRetries, 0},
      {Tx::Read, 1, false, 0, 2, 0},
      {Tx::Write, 0, true, "server-busy", 1, 0},
      {Tx::Own, 99, false, "server-busy", store::kConflictRetries, 0},
      {Tx::Own, 1, false, 0, 2, 1},
  };
  for (const auto& c : cases) {
    int runs = 0;
    table.add("t/collide", publicAccess(), c.tx, [&](Call& call) -> json {
      auto work = [&] {
        ++runs;
        if (c.tx != Tx::Read)
          call.conn.execute(
              "INSERT INTO login_failure (account, device_id, time) VALUES ('a', 'd', 1)");
        if (c.busy) throw store::Busy("locked");
        if (runs <= c.collisions) throw store::Conflict("collided");
      };
      if (c.tx == Tx::Own)
        store::inTransaction(call.conn, store::Connection::TxMode::Write, work);
      else
        work();
      return true;
    });
    EXPECT_EQ(call("t/collide", "", "")["code"], c.code) << runs;
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(failures(), c.rows);
    f.db.acquire()->execute("DELETE FROM login_failure");
    table = ActionTable();
  }
}

// A real lock held by another connection: the call waits briefly, then answers busy.
TEST_F(DispatcherTest, ALockedDatabaseAnswersBusyAfterAShortWait) {
  table.add("t/write", publicAccess(), Tx::Write, [](Call& call) {
    call.conn.execute("INSERT INTO login_failure (account, device_id, time) VALUES ('a', 'd', 1)");
    return json(true);
  });
  auto holder = f.db.acquire();
  holder->begin(store::Connection::TxMode::Write);
  if (holder->dialect() == store::Dialect::Postgres)
    holder->executeScript("LOCK TABLE login_failure IN ACCESS EXCLUSIVE MODE");
  else
    holder->execute("INSERT INTO login_failure (account, device_id, time) VALUES ('h', 'd', 1)");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(call("t/write", "", "")["code"], "server-busy");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  holder->rollback();
  EXPECT_EQ(call("t/write", "", "")["code"], 0);
  EXPECT_EQ(failures(), 1);
}

// Saves that issue from one counter at the same time: every number is issued once and none is
// skipped, also when a save fails after taking one. Declared counters queue the saves instead
// of letting them collide, so none runs twice.
TEST_F(DispatcherTest, ConcurrentSavesNumberWithoutGapsAndRunOnce) {
  std::atomic<int> runs = 0;
  table.add("t/number", anyMember(), Tx::Write,
            [&](Call& call) -> json {
              ++runs;
              auto no = settings::nextOrdersNo(call.conn, call.member->companyId, "sales", "XS",
                                               f.clock.now);
              std::this_thread::sleep_for(std::chrono::milliseconds(2));  // saves overlap
              if (call.data.value("fail", false))
                throw std::runtime_error("failed after numbering");
              return no;
            },
            {settings::ordersNoCounter("sales")});
  constexpr int kThreads = 4, kEach = 6;
  std::vector<std::vector<std::string>> issued(kThreads);
  {
    std::vector<std::jthread> savers;
    for (int t = 0; t < kThreads; ++t)
      savers.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          if (i == 2) {
            EXPECT_THROW(call("t/number", ownerToken, shop, {{"fail", true}}), std::runtime_error);
          }
          auto answer = call("t/number", ownerToken, shop);
          EXPECT_EQ(answer["code"], 0) << answer;
          issued[t].push_back(answer["data"].get<std::string>());
        }
      });
  }
  std::vector<std::string> numbers;
  for (const auto& each : issued) numbers.insert(numbers.end(), each.begin(), each.end());
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> expected;
  for (int n = 1; n <= kThreads * kEach; ++n)
    expected.push_back("XS" + settings::companyDay(f.clock.now) + (n < 10 ? "00" : "0") +
                       std::to_string(n));
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(runs, kThreads * (kEach + 1)) << "a save ran again after a collision";
}

TEST(Reply, SplicesPreparedJsonTextAsTheData) {
  // Prepared text reads byte for byte as the same data dumped in place.
  Reply reply{{{"code", 0}, {"message", ""}, {"newToken", {{"token", "t"}}}},
              std::make_shared<const std::string>("[1,{\"a\":2}]")};
  Reply tree{{{"code", 0},
              {"message", ""},
              {"newToken", {{"token", "t"}}},
              {"data", json::array({1, {{"a", 2}}})}},
             nullptr};
  EXPECT_EQ(reply.dump(), tree.dump());
  Reply empty{json::object(), std::make_shared<const std::string>("3")};
  EXPECT_EQ(empty.dump(), R"({"data":3})");
  Reply last{{{"a", 1}}, std::make_shared<const std::string>("3")};
  EXPECT_EQ(last.dump(), R"({"a":1,"data":3})");
  EXPECT_EQ((Reply{{{"x", 1}}, nullptr}).dump(), R"({"x":1})");
}

TEST(ActionTable, ReportsCodesTheCatalogueCannotGrant) {
  ActionTable table;
  auto ok = [](Call&) { return json(); };
  table.add("a", anyOf({"sales-orders-create"}), Tx::Read, ok);
  table.add("b", anyOf({"sales-orders-creat"}), Tx::Read, ok);
  EXPECT_EQ(table.unknownCodes(catalog::permission_codes()),
            std::vector<std::string>{"b: sales-orders-creat"});
  EXPECT_THROW(table.add("a", publicAccess(), Tx::Read, ok), std::logic_error);
}

// Counters are taken in the order named; two actions taking two counters in opposite orders,
// directly or through others, could each hold one and wait for the other, so the table refuses
// the second.
TEST(ActionTable, RefusesCountersNamedAgainstTheTablesOrder) {
  auto ok = [](Call&) { return json(); };
  struct Case {
    const char* what;
    std::vector<Counters> added;  // the last is refused when `refused`
    bool refused;
  } cases[] = {
      {"the same order again", {{"turn", "ledger"}, {"turn", "ledger"}, {"ledger"}}, false},
      {"a pair reversed", {{"turn", "ledger"}, {"ledger", "turn"}}, true},
      {"a cycle through a third", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, true},
      {"a counter twice", {{"a", "a"}}, true},
      {"apart, then joined in order", {{"a", "b"}, {"c", "d"}, {"b", "c"}, {"a", "d"}}, false},
  };
  for (const auto& c : cases) {
    ActionTable table;
    for (std::size_t i = 0; i < c.added.size(); ++i) {
      auto add = [&] {
        table.add("t/" + std::to_string(i), publicAccess(), Tx::Write, ok, c.added[i]);
      };
      if (c.refused && i + 1 == c.added.size())
        EXPECT_THROW(add(), std::logic_error) << c.what;
      else
        EXPECT_NO_THROW(add()) << c.what;
    }
  }
}

// A call waits for the first counter it names holding no other, so calls naming only another
// never wait behind it while it queues. The other counter is named so its key sorts below the
// first's: taken in ascending order, it was held through the wait.
TEST_F(DispatcherTest, ACallWaitingForItsFirstCounterHoldsNoOther) {
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "keys are PostgreSQL's";
  auto key = [&](const std::string& counter) { return store::lockKey(shop + '\n' + counter); };
  std::string other = "other";
  for (int i = 0; key(other) > key("turn"); ++i) other = "other" + std::to_string(i);
  std::atomic<bool> ran = false;
  table.add("t/both", anyMember(), Tx::Write,
            [&](Call&) {
              ran = true;
              return json(true);
            },
            {"turn", other});
  auto holder = f.db.acquire();
  holder->lockKeys({key("turn")});
  holder->queryOne("SELECT 1 AS x");
  std::jthread caller([&] { EXPECT_EQ(call("t/both", ownerToken, shop)["code"], 0); });
  auto observer = f.db.acquire();
  auto count = [&](bool granted) {
    return observer
        ->queryOne(
            "SELECT COUNT(*) AS n FROM pg_locks WHERE locktype = 'advisory' AND granted = ? AND "
            "pid <> pg_backend_pid() AND pid <> ? AND database = (SELECT oid FROM pg_database "
            "WHERE datname = current_database())",
            {int64_t{granted}, holder->queryOne("SELECT pg_backend_pid() AS p")->integer("p")})
        ->integer("n");
  };
  for (int i = 0; i < 300 && count(false) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(count(false), 1) << "the call waits for the turn";
  EXPECT_EQ(count(true), 0) << "and holds nothing meanwhile";
  EXPECT_FALSE(ran);
  holder->unlockKeys();
  caller.join();
  EXPECT_TRUE(ran);
}

// What a prepare step foresees the write running is sent with the write's first round trip and
// runs once. A write that runs otherwise (here the numbering rule changed after the step read it)
// runs again, unforeseen, and what the first try ran is undone: numbers stay gapless under each
// rule.
TEST_F(DispatcherTest, ForeseenStatementsRunOnceAndAWriteRunningOtherwiseRunsAgain) {
  settings::seedNumberingRules(*f.db.acquire(), shop, f.clock.now);
  int runs = 0;
  std::function<void()> meanwhile;
  table.add(
      "t/foreseen", anyMember(), Tx::Write,
      [&](Call& call) -> json {
        ++runs;
        return settings::nextOrdersNo(call.conn, call.member->companyId, "sales", "XS", call.nowMs);
      },
      {settings::ordersNoCounter("sales")},
      [&](Call& call) -> std::any {
        call.foreseen =
            settings::ordersNoAhead(call.conn, call.member->companyId, "sales", "XS", call.nowMs);
        if (meanwhile) std::exchange(meanwhile, {})();
        return {};
      });
  auto prefixed = [&](const char* prefix) {
    return [&, prefix] {
      auto conn = f.db.acquire();
      for (auto rule : settings::numberingRules(*conn, shop))
        if (rule.ordersType == "sales") {
          rule.prefix = prefix;
          settings::saveNumberingRule(*conn, shop, rule, f.clock.now);
        }
    };
  };
  const auto day = settings::companyDay(f.clock.now);
  struct Step {
    std::function<void()> meanwhile;
    std::string number;
  } steps[] = {{{}, "XS" + day + "001"},
               {{}, "XS" + day + "002"},
               {prefixed("NX"), "NX" + day + "001"},
               {prefixed("XS"), "XS" + day + "003"},
               {{}, "XS" + day + "004"}};
  for (auto& step : steps) {
    meanwhile = step.meanwhile;
    auto answer = call("t/foreseen", ownerToken, shop);
    EXPECT_EQ(answer["data"], step.number) << answer;
  }
  // SQLite runs nothing ahead; on PostgreSQL only the two calls whose rule changed ran again.
  EXPECT_EQ(runs, f.db.dialect() == store::Dialect::Postgres ? 7 : 5);
}

// A prepare step runs for an authorized caller on a read transaction, before the write lock is
// taken; its answer reaches the handler, and a refusal from it is the call's answer.
TEST_F(DispatcherTest, APrepareStepRunsBeforeTheWriteLockAndHandsItsResultOn) {
  auto holder = f.db.acquire();
  holder->begin(store::Connection::TxMode::Write);
  holder->execute("INSERT INTO login_failure (account, device_id, time) VALUES ('h', 'd', 1)");
  bool held = true;
  int prepared = 0;
  bool refuse = false;
  table.add(
      "t/prepared", anyOf({"goods-edit"}), Tx::Write,
      [](Call& call) {
        call.conn.execute(
            "INSERT INTO login_failure (account, device_id, time) VALUES ('a', 'd', 1)");
        return json(std::any_cast<std::string>(call.prepared));
      },
      {},
      [&](Call& call) -> std::any {
        ++prepared;
        if (std::exchange(held, false)) holder->rollback();  // the other writer waited for this
        if (refuse) throw BizError("refused", "no");
        return call.member->memberName;
      });
  EXPECT_EQ(call("t/prepared", clerkToken, shop)["code"], 403);
  EXPECT_EQ(call("t/prepared", outsiderToken, shop)["code"], "uni-id-company-member-failed");
  EXPECT_EQ(prepared, 0);
  EXPECT_EQ(call("t/prepared", ownerToken, shop)["data"], "Owner");
  refuse = true;
  EXPECT_EQ(call("t/prepared", ownerToken, shop)["code"], "refused");
  EXPECT_EQ(prepared, 2);
  EXPECT_EQ(failures(), 1);
}

// Reads sent ahead of the caller's check reach only a handler the check let through, and only
// in the transaction that read them: a refused call leaves no rows for a later call to answer.
TEST_F(DispatcherTest, ReadsAheadAnswerOnlyTheCallThatReadThem) {
  int handled = 0;
  table.add("t/ahead", anyMember(), Tx::Read, [&](Call& call) {
    ++handled;
    return accounts::userInfo(call.conn, accounts::SessionService::userOf(call.token))["nickname"];
  });
  table.readAhead("t/ahead", [](const Call& call) {
    return std::vector{accounts::userInfoStatement(accounts::SessionService::userOf(call.token))};
  });
  auto rename = [&](const char* nickname) {
    f.db.acquire()->execute("UPDATE user_account SET nickname = ? WHERE username = 'clerk'",
                            {nickname});
  };
  struct Step {
    std::string token, company;
    const char* nicknameBefore;
    json expected;
  } steps[] = {
      {clerkToken, shop, "clerk", "clerk"},
      {"forged", shop, "forged", "uni-id-check-token-failed"},
      {clerkToken, otherShop, "refused", "uni-id-company-member-failed"},
      {clerkToken, shop, "renamed", "renamed"},
  };
  for (const auto& step : steps) {
    rename(step.nicknameBefore);
    auto answer = call("t/ahead", step.token, step.company);
    EXPECT_EQ(answer["code"] == 0 ? answer["data"] : answer["code"], step.expected)
        << answer.dump();
  }
  EXPECT_EQ(handled, 2);
}

// Reads built ahead for the member a token was last let in as answer the handler only where the
// member the check finds now would read the same; a token this process never let in, or one
// refused since, makes nothing be read ahead.
TEST_F(DispatcherTest, ReadsAheadAsAKnownMemberAnswerOnlyTheMemberCheckedNow) {
  const std::string seen = "SELECT ? AS seen";
  table.add("t/as-member", anyOf({"sales-orders-create"}), Tx::Read, [&](Call& call) {
    return call.conn.queryOne(seen, {call.member->memberName})->text("seen");
  });
  std::vector<std::string> builtFor;
  table.readAheadAsMember("t/as-member", [&](const Call& call) {
    builtFor.push_back(call.token);
    return std::vector<store::Statement>{{seen, {call.member->memberName}}};
  });
  auto memberSet = [&](const char* sets) {
    f.db.acquire()->execute(std::string("UPDATE member SET ") + sets + " WHERE name LIKE 'Clerk%'");
  };
  struct Step {
    std::string token, company;
    const char* memberSets;
    json expected;
  } steps[] = {
      {clerkToken, shop, "name = 'Clerk'", "Clerk"},
      {clerkToken, shop, "name = 'Clerk renamed'", "Clerk renamed"},
      {"forged", shop, "name = 'Clerk'", "uni-id-check-token-failed"},
      {clerkToken, otherShop, "name = 'Clerk'", "uni-id-company-member-failed"},
      {clerkToken, shop, "permissions = '[]'", 403},
      {clerkToken, shop, "permissions = '[\"sales-orders-create\"]', state = 0",
       "uni-id-company-member-failed"},
      {clerkToken, shop, "state = 1", "Clerk"},
  };
  for (const auto& step : steps) {
    memberSet(step.memberSets);
    auto answer = call("t/as-member", step.token, step.company);
    EXPECT_EQ(answer["code"] == 0 ? answer["data"] : answer["code"], step.expected)
        << step.memberSets << " " << answer.dump();
  }
  EXPECT_EQ(std::count(builtFor.begin(), builtFor.end(), "forged"), 0);
  if (f.db.dialect() == store::Dialect::Postgres) {
    EXPECT_EQ(builtFor.size(), 2u) << "a refused call's member is forgotten";
  }
}

// A create whose repeat key is taken in its prepare step still runs once per repeat, edits run
// every time, and the handler gets the step's own answer.
TEST_F(DispatcherTest, APreparedCreateRunsOncePerRepeatAndGetsTheDraft) {
  int runs = 0;
  auto creating = idempotentCreate(
      [&](Call& call) {
        return json(std::any_cast<std::string>(call.prepared) + std::to_string(++runs));
      },
      whenEmpty("id"), [](Call& call) -> std::any { return textField(call.data, "n"); });
  table.add("t/create", anyMember(), Tx::Write, creating.handler, {}, creating.prepare);
  struct Case {
    json data;
    json answer;
  } cases[] = {
      {{{"n", "a"}}, "a1"},
      {{{"n", "a"}}, "a1"},  // the repeat answers the first answer
      {{{"n", "b"}}, "b2"},
      {{{"n", "a"}, {"id", "x"}}, "a3"},
      {{{"n", "a"}, {"id", "x"}}, "a4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call("t/create", ownerToken, shop, c.data)["data"], c.answer);
  EXPECT_EQ(call("t/create", outsiderToken, shop, {{"n", "a"}})["code"],
            "uni-id-company-member-failed");
  EXPECT_EQ(runs, 4);
}

// A repeat whose prepare step ran before the first call committed answers the first call's
// answer, though its own work would now be refused (a double click on a create that spends
// stock or takes a code).
TEST_F(DispatcherTest, ARepeatPreparedBeforeTheFirstCommittedAnswersTheFirstAnswer) {
  bool interleave = true;
  auto creating = idempotentCreate(
      [](Call& call) -> json {
        if (call.conn.queryOne("SELECT 1 FROM login_failure WHERE account = 'once'"))
          throw BizError("exists", "already made");
        call.conn.execute(
            "INSERT INTO login_failure (account, device_id, time) VALUES ('once', 'd', 1)");
        return "made";
      },
      {},
      [&](Call&) -> std::any {
        if (std::exchange(interleave, false)) {  // the first click completes meanwhile
          EXPECT_EQ(call("t/once", ownerToken, shop)["data"], "made");
        }
        return {};
      });
  table.add("t/once", anyMember(), Tx::Write, creating.handler, {}, creating.prepare);
  EXPECT_EQ(call("t/once", ownerToken, shop)["data"], "made");
  EXPECT_EQ(failures(), 1);
}
