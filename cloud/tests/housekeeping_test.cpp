/*
 * Checks that sweepExpired removes, in each of seven tables, the row whose time or expiry has
 * passed and keeps the row still in use. Each table gets a row keyed "stale" and one keyed "live",
 * both written through the case's insert with the key bound first and the time second. Afterwards
 * only "live" may remain.
 */
#include "app/housekeeping.h"

#include <gtest/gtest.h>

#include "accounts/user_store.h"
#include "actions/idempotency.h"
#include "fixture.h"

using namespace pelor;

TEST(Housekeeping, SweepsOnlyWhatHasExpired) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto now = f.clock.now;
  auto user = accounts::createUser(*conn, {"gina", "", "", "gina"}, now);
  // Per table: a row past its use and a row still in use, told apart by the key.
  struct Case {
    const char* table;
    const char* key;
    std::string insert;
    // The stale times sit on the boundary where they can: a login failure exactly kWindowMs old,
    // an sms_code or session expiring exactly now, and an idem row exactly one window old all
    // count as expired. One millisecond less keeps the row.
    int64_t stale, live;
  } cases[] = {
      {"login_failure", "account",
       "INSERT INTO login_failure (account, device_id, client_ip, time) VALUES (?, 'd', 'ip', ?)",
       now - accounts::LoginLimits::kWindowMs, now - 1},
      {"sms_send", "mobile",
       "INSERT INTO sms_send (mobile, device_id, client_ip, company_id, time) "
       "VALUES (?, 'd', 'ip', '', ?)",
       now - accounts::SmsService::kDayMs, now - accounts::SmsService::kHourMs},
      {"sms_code", "mobile",
       "INSERT INTO sms_code (mobile, scene, code_hash, expires, sent_time) VALUES (?, 's', 'h', "
       "?, 0)",
       now, now + 1},
      {"captcha", "device_id",
       "INSERT INTO captcha (device_id, scene, code, expires) VALUES (?, 's', 'C', ?)", now - 1,
       now + 1},
      {"scene", "_id", "INSERT INTO scene (_id, scene, expires, create_time) VALUES (?, 's', ?, 0)",
       now - 1, now + 1},
      {"session", "token_hash",
       "INSERT INTO session (token_hash, user_id, expires, create_time) VALUES (?, '" + user +
           "', ?, 0)",
       now, now + 1},
      {"idem", "idem_key",
       "INSERT INTO idem (company_id, idem_key, answer, create_time) VALUES ('c', ?, 'null', ?)",
       now - actions::kIdempotencyWindowMs, now - actions::kIdempotencyWindowMs + 1},
  };
  for (const auto& c : cases) {
    conn->execute(c.insert, {std::string("stale"), c.stale});
    conn->execute(c.insert, {std::string("live"), c.live});
  }
  // The sweep answers with the number of rows it removed, so with one stale row per table the
  // answer is seven.
  EXPECT_EQ(sweepExpired(*conn, now), static_cast<int64_t>(std::size(cases)));
  for (const auto& c : cases) {
    auto keys = conn->query(std::string("SELECT ") + c.key + " AS k FROM " + c.table);
    ASSERT_EQ(keys.size(), 1u) << c.table;
    EXPECT_EQ(keys[0].text("k"), "live") << c.table;
  }
}
