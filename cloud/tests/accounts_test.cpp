/*
 * Tests the account layer: Argon2id password hashing through libsodium on bounded low-priority
 * threads, the reusable hash memory, the idle pool, session tokens with expiry and renewal,
 * captchas, SMS codes with their send limits, sign-in failure limits and the username and password
 * rules. Most tests build a fresh fixture::Fixture and drive its connection, clock and services
 * directly, moving f.clock.now forward to cross lifetimes and windows. Refusals surface as
 * BizError, and codeOf turns each call into its error code or "ok" so outcomes compare as plain
 * strings.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "accounts/captcha_image.h"
#include "accounts/credential_rules.h"
#include "accounts/hash_memory.h"
#include "accounts/login_limits.h"
#include "accounts/user_store.h"
#include "core/errors.h"
#include "core/idle_pool.h"
#include "fixture.h"

using namespace pelor;

namespace {

// Returns the code of a BizError the action throws, or "ok" if it returns normally. A string code
// comes back as the string itself and any other JSON code as its dump. Exceptions of other types
// pass through to the test.
std::string codeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const BizError& e) {
    return e.code().is_string() ? e.code().get<std::string>() : e.code().dump();
  }
  return "ok";
}

// Creates a user with the name as the first and fourth field of the user form and the other two
// empty, and returns the new user's id.
std::string newUser(store::Connection& conn, const std::string& name, int64_t now) {
  return accounts::createUser(conn, {name, "", "", name}, now);
}

}  // namespace

TEST(PasswordHasher, SaltedAndVerified) {
  crypto::init();
  accounts::PasswordHasher hasher(accounts::HashCost::minimal());
  auto a = hasher.hash("Secret123");
  auto b = hasher.hash("Secret123");
  EXPECT_NE(a, b);  // salted
  // Stored hashes use the modular crypt form, which starts with the algorithm tag.
  EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(hasher.verify(a, "Secret123"));
  EXPECT_FALSE(hasher.verify(a, "secret123"));
  EXPECT_FALSE(hasher.verify("", ""));  // no password set: nobody signs in by password
}

// A stored hash that is empty or cannot be parsed still costs exactly one hash run, counted
// through the setWhileHashing hook. It therefore takes as much work as a wrong password.
TEST(PasswordHasher, AMissingOrUnreadableHashCostsARealVerification) {
  crypto::init();
  accounts::PasswordHasher hasher(accounts::HashCost::minimal());
  int hashes = 0;
  hasher.setWhileHashing([&] { ++hashes; });
  auto stored = hasher.hash("Secret123");
  // Splits the stored string at its last two '$' signs. The part after the last one is the digest,
  // and the part between them is the salt.
  auto digestAt = stored.rfind('$'), saltAt = stored.rfind('$', digestAt - 1);
  auto salt = stored.substr(saltAt + 1, digestAt - saltAt - 1),
       digest = stored.substr(digestAt + 1);
  auto text = [](const std::string& head, const std::string& salt, const std::string& digest) {
    return head + "$" + salt + "$" + digest;
  };
  // This is the parameter head written under HashCost::minimal(). The assertion below proves that
  // reassembly gives back the stored string, so each spoiled case differs from the real hash only
  // where it changes it.
  const std::string head = "$argon2id$v=19$m=8,t=1,p=1";
  ASSERT_EQ(text(head, salt, digest), stored);
  hashes = 0;
  // A plain wrong password sets the baseline of one hash run per verify.
  EXPECT_FALSE(hasher.verify(stored, "Wrong123"));
  EXPECT_EQ(hashes, 1);
  // Each is the stored hash spoiled in one place, checked with the right password.
  for (const std::string& against : {
           // The cases are: empty text, text that is no hash, another Argon2 variant, another
           // version, a missing version, a different parallelism, a signed number, a memory cost
           // beyond any budget, padded salt, a too-short salt, a truncated digest, a digest with a
           // stray character, and a trailing separator.
           std::string(),
           std::string("garbage"),
           text("$argon2d$v=19$m=8,t=1,p=1", salt, digest),
           text("$argon2id$v=16$m=8,t=1,p=1", salt, digest),
           text("$argon2id$m=8,t=1,p=1", salt, digest),
           text("$argon2id$v=19$m=8,t=1,p=2", salt, digest),
           text("$argon2id$v=19$m=+8,t=1,p=1", salt, digest),
           text("$argon2id$v=19$m=4294967295,t=1,p=1", salt, digest),  // past every budget
           text(head, salt + "=", digest),
           text(head, "c2FsdA", digest),  // 4 bytes of salt
           text(head, salt, digest.substr(0, 4)),
           text(head, salt, digest + "!"),
           text(head, salt, digest) + "$",
       }) {
    hashes = 0;
    EXPECT_FALSE(hasher.verify(against, "Secret123")) << against;
    // libsodium's own verifier rejects each of these strings too, so for these cases the hasher
    // accepts nothing libsodium refuses.
    EXPECT_NE(crypto_pwhash_str_verify(against.c_str(), "Secret123", 9), 0) << against;
    // Even a string rejected before any hashing is charged one hash run.
    EXPECT_EQ(hashes, 1) << "stored hash: '" << against << "'";
  }
}

// Hashes stored before (by libsodium) stay valid and the other way round, whatever their cost.
TEST(PasswordHasher, ReadsAndWritesTheStoredFormOfLibsodium) {
  crypto::init();
  accounts::PasswordHasher hasher(accounts::HashCost::minimal());
  struct Case {
    int algorithm;
    unsigned long long ops;
    std::size_t mem;
  };
  // The cases use two Argon2 variants and several ops and memory costs. verify must take the cost
  // from each stored string, not from its own HashCost.
  for (auto [algorithm, ops, mem] : {Case{crypto_pwhash_ALG_ARGON2ID13, 1, 8192},
                                     Case{crypto_pwhash_ALG_ARGON2ID13, 2, 64 * 1024},
                                     Case{crypto_pwhash_ALG_ARGON2I13, 3, 32 * 1024}}) {
    // crypto_pwhash_STRBYTES is libsodium's buffer size for a stored hash string, terminator
    // included.
    char theirs[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str_alg(theirs, "Secret123", 9, ops, mem, algorithm), 0);
    EXPECT_TRUE(hasher.verify(theirs, "Secret123")) << theirs;
    EXPECT_FALSE(hasher.verify(theirs, "Secret124")) << theirs;
  }
  auto ours = hasher.hash("Secret123");
  EXPECT_EQ(crypto_pwhash_str_verify(ours.c_str(), "Secret123", 9), 0) << ours;
  EXPECT_NE(crypto_pwhash_str_verify(ours.c_str(), "Secret124", 9), 0) << ours;
  // needs_rehash returns 0 only when the string's parameters equal the limits passed. So
  // HashCost::minimal() writes exactly the library's minimum ops and memory limits.
  EXPECT_EQ(crypto_pwhash_str_needs_rehash(ours.c_str(), crypto_pwhash_OPSLIMIT_MIN,
                                           crypto_pwhash_MEMLIMIT_MIN),
            0);
}

// take hands back the kept block when its size matches and otherwise allocates anew. A take of
// another size discards the kept block, so kept() is 0 after every take here.
TEST(HashMemory, KeepsBlocksForTheNextHashOfTheSameSize) {
  accounts::HashMemory memory;
  auto first = memory.take(8192);
  auto* address = first.bytes().data();
  memory.keep(std::move(first));
  auto again = memory.take(8192);
  // The same address shows the block was reused rather than reallocated.
  EXPECT_EQ(again.bytes().data(), address);
  EXPECT_EQ(memory.kept(), 0u);
  memory.keep(std::move(again));
  auto other = memory.take(16384);  // drops the block of the other size
  EXPECT_EQ(other.bytes().size(), 16384u);
  EXPECT_EQ(memory.kept(), 0u);
  memory.keep(std::move(other));
  // clear drops anything still kept; here the block of 16384 bytes returned just before.
  memory.clear();
  EXPECT_EQ(memory.kept(), 0u);
}

TEST(PasswordHasher, OnlyAFewRunAtOnceAndTheRestAreRefusedAsBusy) {
  crypto::init();
  // One slot and a 50 ms wait: a hash that cannot get the slot within that time fails with
  // server-busy instead of queuing behind the slot's holder.
  accounts::PasswordHasher hasher(accounts::HashCost::minimal(), 1, std::chrono::milliseconds(50));
  std::promise<void> inside, release;
  auto released = release.get_future().share();
  bool first = true;
  hasher.setWhileHashing([&] {
    // Only the first hash blocks inside the hook, holding the single slot until the test releases
    // it. Later hashes pass straight through.
    if (!std::exchange(first, false)) return;
    inside.set_value();
    released.wait();
  });
  auto holder = std::async(std::launch::async, [&] { return hasher.hash("Secret123"); });
  // Waits until the first hash is surely holding the slot before trying the second one.
  inside.get_future().wait();
  EXPECT_EQ(codeOf([&] { hasher.hash("Other123"); }), "server-busy");
  release.set_value();
  EXPECT_TRUE(hasher.verify(holder.get(), "Secret123"));  // the slot is free again

  // The default slot count is capped both by the core count and by the memory budget divided by
  // one interactive hash's memory.
  auto defaults = accounts::PasswordHasher(accounts::HashCost::interactive()).slots();
  EXPECT_LE(defaults, std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_LE(defaults * accounts::HashCost::interactive().memLimit,
            accounts::PasswordHasher::kMemoryBudget);
}

TEST(PasswordHasher, HashesOffTheCallersThreadAtTheLowestPriorityAndDeafToSignals) {
  crypto::init();
  accounts::PasswordHasher hasher(accounts::HashCost::minimal());
  std::thread::id hashedOn;
  int policy = -1, nice = 0;
  sigset_t mask;
  hasher.setWhileHashing([&] {
    hashedOn = std::this_thread::get_id();
    policy = sched_getscheduler(0);
    // gettid gives the kernel id of this thread, so getpriority reads the nice value of the
    // hashing thread itself rather than of the process.
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // Passing nullptr as the new set only reads the thread's current signal mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  });
  EXPECT_TRUE(hasher.verify(hasher.hash("Secret123"), "Secret123"));
  EXPECT_NE(hashedOn, std::this_thread::get_id());
  // Either the idle scheduling class or the highest nice value is accepted as lowest priority.
  EXPECT_TRUE(policy == SCHED_IDLE || nice == 19) << "policy " << policy << ", nice " << nice;
  // A stop signal must reach the server's own signal thread, never a hashing one.
  EXPECT_TRUE(sigismember(&mask, SIGTERM) && sigismember(&mask, SIGINT));
}

// Destroying the pool still runs the tasks left in its queue. An exception thrown by a task
// reaches that task's future.
TEST(IdlePool, RunsWhatIsStillQueuedWhenItStops) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::future<int> first, second;
  // Lets the pool start stopping while the first task holds its one thread and the second waits.
  std::thread releaser([&] {
    // 50 ms gives the pool's destructor time to begin while the first task still blocks its only
    // thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  {
    IdlePool pool(1);
    first = pool.submit([released] {
      released.wait();
      return 1;
    });
    // Queued behind the first task on the only thread; the pool carries its throw to the future
    // `second`.
    second = pool.submit([]() -> int { throw std::runtime_error("second failed"); });
  }
  releaser.join();
  EXPECT_EQ(first.get(), 1);
  EXPECT_THROW(second.get(), std::runtime_error);
}

TEST(Sessions, TokenIsStoredOnlyAsDigestAndExpires) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto user = newUser(*conn, "alice", f.clock.now);
  auto issued = f.services.sessions.issue(*conn, user);
  EXPECT_EQ(f.services.sessions.authenticate(*conn, issued.token).userId, user);
  // Only a digest of the token is stored, so a lookup by the raw token finds no row.
  EXPECT_FALSE(conn->queryOne("SELECT 1 AS x FROM session WHERE token_hash = ?", {issued.token}));

  struct Case {
    std::string token;
    int64_t advanceMs;
    std::string expected;
  } cases[] = {
      {"", 0, "uni-id-check-token-failed"},
      {"forged", 0, "uni-id-check-token-failed"},
      {issued.token, accounts::SessionService::kLifetimeMs, "uni-id-token-expired"},
  };
  // advanceMs accumulates across cases. The last case puts the clock a full kLifetimeMs after
  // issue, which already counts as expired.
  for (const auto& c : cases) {
    f.clock.now += c.advanceMs;
    EXPECT_EQ(codeOf([&] { f.services.sessions.authenticate(*conn, c.token); }), c.expected);
  }
}

TEST(Sessions, RenewalIsDueOnlyNearTheEnd) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto issued = f.services.sessions.issue(*conn, newUser(*conn, "bob", f.clock.now));
  auto session = f.services.sessions.authenticate(*conn, issued.token);
  EXPECT_FALSE(f.services.sessions.renewalDue(session));
  // One millisecond inside the renewal window is enough for renewalDue to turn true.
  f.clock.now = issued.tokenExpired - accounts::SessionService::kRenewWithinMs + 1;
  EXPECT_TRUE(f.services.sessions.renewalDue(session));
}

TEST(Sessions, ARenewedTokenLivesOnlyItsGraceAndRenewsOnce) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto& sessions = f.services.sessions;
  auto old = sessions.issue(*conn, newUser(*conn, "dave", f.clock.now));
  // Renewal is due already at the window's exact start, so that boundary counts as inside.
  f.clock.now = old.tokenExpired - accounts::SessionService::kRenewWithinMs;
  auto session = sessions.authenticate(*conn, old.token);
  ASSERT_TRUE(sessions.renewalDue(session));
  auto renewed = sessions.renew(*conn, old.token, session);
  ASSERT_TRUE(renewed);
  EXPECT_FALSE(sessions.renew(*conn, old.token, session));  // a parallel call gets none
  auto after = sessions.authenticate(*conn, old.token);     // still good for calls in flight
  // After renewal, the old token no longer reports renewal as due, so callers still using it do
  // not renew again.
  EXPECT_FALSE(sessions.renewalDue(after));
  // Once kRenewGraceMs has passed, the old token reads as expired while the renewed one still
  // authenticates.
  f.clock.now += accounts::SessionService::kRenewGraceMs;
  EXPECT_EQ(codeOf([&] { sessions.authenticate(*conn, old.token); }), "uni-id-token-expired");
  EXPECT_EQ(codeOf([&] { sessions.authenticate(*conn, renewed->token); }), "ok");
}

TEST(Sessions, EndingOthersKeepsOnlyTheCurrentSession) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto user = newUser(*conn, "erin", f.clock.now), other = newUser(*conn, "fred", f.clock.now);
  auto current = f.services.sessions.issue(*conn, user);
  auto second = f.services.sessions.issue(*conn, user);
  auto foreign = f.services.sessions.issue(*conn, other);
  // Ends every other session of this user except the given token; another user's sessions are
  // untouched.
  f.services.sessions.endOthers(*conn, user, current.token);
  struct Case {
    std::string token;
    std::string expected;
  } cases[] = {
      {current.token, "ok"}, {second.token, "uni-id-check-token-failed"}, {foreign.token, "ok"}};
  for (const auto& c : cases)
    EXPECT_EQ(codeOf([&] { f.services.sessions.authenticate(*conn, c.token); }), c.expected);
}

TEST(Sessions, RevokedTokenAndDisabledUserAreRefused) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto user = newUser(*conn, "carol", f.clock.now);
  auto first = f.services.sessions.issue(*conn, user);
  auto second = f.services.sessions.issue(*conn, user);
  f.services.sessions.revoke(*conn, first.token);
  EXPECT_EQ(codeOf([&] { f.services.sessions.authenticate(*conn, first.token); }),
            "uni-id-check-token-failed");
  EXPECT_EQ(codeOf([&] { f.services.sessions.authenticate(*conn, second.token); }), "ok");
  // state 0 disables the account, and authenticate then refuses its remaining token with the same
  // code as an unknown token.
  conn->execute("UPDATE user_account SET state = 0 WHERE _id = ?", {user});
  EXPECT_EQ(codeOf([&] { f.services.sessions.authenticate(*conn, second.token); }),
            "uni-id-check-token-failed");
}

TEST(Captcha, SingleUseBoundToDeviceAndSceneAndShortLived) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  // Reads the code straight from the captcha table, because create hands out only an image.
  auto code = [&](const std::string& device, const std::string& scene) {
    f.services.captcha.create(*conn, device, scene);
    return conn
        ->queryOne("SELECT code FROM captcha WHERE device_id = ? AND scene = ?", {device, scene})
        ->text("code");
  };
  auto verify = [&](const std::string& device, const std::string& scene, const std::string& c) {
    return codeOf([&] { f.services.captcha.verify(*conn, device, scene, c); });
  };
  auto c1 = code("d1", "login-by-pwd");
  EXPECT_EQ(verify("d2", "login-by-pwd", c1), "uni-captcha-verify-fail");   // other device
  EXPECT_EQ(verify("d1", "send-sms-code", c1), "uni-captcha-verify-fail");  // other scene
  auto lower = c1;
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
  EXPECT_EQ(verify("d1", "login-by-pwd", lower), "ok");  // letter case does not matter
  EXPECT_EQ(verify("d1", "login-by-pwd", c1), "uni-captcha-verify-fail");  // used up

  auto c2 = code("d1", "login-by-pwd");
  EXPECT_EQ(verify("d1", "login-by-pwd", "WRONG"), "uni-captcha-verify-fail");
  EXPECT_EQ(verify("d1", "login-by-pwd", c2), "uni-captcha-verify-fail");  // a miss uses it up

  auto c3 = code("d1", "login-by-pwd");
  // A full kLifetimeMs after creation the code counts as expired.
  f.clock.now += accounts::CaptchaService::kLifetimeMs;
  EXPECT_EQ(verify("d1", "login-by-pwd", c3), "uni-captcha-verify-fail");
}

TEST(Captcha, ImageIsAnSvgWithoutTheCodeAsText) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto url = f.services.captcha.create(*conn, "d", "login-by-pwd");
  EXPECT_EQ(url.rfind("data:image/svg+xml;base64,", 0), 0u);
  auto svg = accounts::renderCaptchaSvg("AC34");
  // The code is drawn as shapes: the markup has no text element and no literal copy of the code.
  EXPECT_EQ(svg.find("<text"), std::string::npos);
  EXPECT_EQ(svg.find("AC34"), std::string::npos);
}

TEST(Sms, CodesExpireRunOutOfTriesAndAreRateLimited) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  const std::string mobile = "13800000001", scene = "reg-mobile-by-sms";
  auto send = [&] {
    // The SmsRequest fields by position are device, address, company, mobile and scene, followed
    // by one more field that is left empty here.
    return codeOf([&] { f.services.sms.send(*conn, {"d", "ip", "", mobile, scene, ""}); });
  };
  auto verify = [&](const std::string& code) {
    return codeOf([&] { f.services.sms.verify(*conn, mobile, scene, code); });
  };
  ASSERT_EQ(send(), "ok");
  // A second send inside kResendAfterMs is refused.
  EXPECT_EQ(send(), "uni-id-sms-send-too-fast");
  // f.lastSms holds the code the fixture's sender received last.
  EXPECT_EQ(verify(f.lastSms), "ok");
  EXPECT_EQ(verify(f.lastSms), "uni-id-invalid-sms-code");  // consumed

  f.clock.now += accounts::SmsService::kResendAfterMs;
  ASSERT_EQ(send(), "ok");
  // Each miss spends one try. After kMaxTries misses even the right code fails.
  for (int i = 0; i < accounts::SmsService::kMaxTries; ++i)
    EXPECT_EQ(verify("000000x"), "uni-id-invalid-sms-code");
  EXPECT_EQ(verify(f.lastSms), "uni-id-invalid-sms-code");  // tries used up

  f.clock.now += accounts::SmsService::kResendAfterMs;
  ASSERT_EQ(send(), "ok");  // the third send of this device within the hour
  f.clock.now += accounts::SmsService::kResendAfterMs;
  // Past the device's hourly limit, a send needs a captcha even when it is properly spaced.
  EXPECT_EQ(send(), "uni-id-captcha-required");
  // A malformed mobile is refused before any limit is counted.
  EXPECT_EQ(codeOf([&] {
              f.services.sms.send(*conn, {"d", "ip", "", "12345", scene, ""});
            }),
            "invalid-param");
}

TEST(Sms, EveryLimitDemandsACaptchaWhateverTheOthersSay) {
  using accounts::SmsRequest;
  using accounts::SmsService;
  // Each case keeps one key fixed and changes every other key on every send.
  struct Case {
    const char* what;
    int limit;
    std::function<SmsRequest(const std::string& fresh)> request;
  } cases[] = {
      {"device", SmsService::kPerDevice,
       [](auto& n) {
         return SmsRequest{"dev", "ip" + n, "co" + n, "139" + n, "login-by-sms", ""};
       }},
      {"mobile", SmsService::kPerMobile,
       [](auto& n) {
         return SmsRequest{"d" + n, "ip" + n, "co" + n, "13900000000", "login-by-sms", ""};
       }},
      {"address", SmsService::kPerAddress,
       [](auto& n) {
         return SmsRequest{"d" + n, "10.0.0.1", "co" + n, "139" + n, "login-by-sms", ""};
       }},
      {"company", SmsService::kPerCompany,
       [](auto& n) { return SmsRequest{"d" + n, "ip" + n, "co", "139" + n, "login-by-sms", ""}; }},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps the counts of one key from spilling into the next case.
    fixture::Fixture f;
    auto conn = f.db.acquire();
    auto send = [&](int i) {
      // Suffixes start at 10000000 so each one has eight digits. "139" plus a suffix makes an
      // 11-digit mobile such as 13910000000.
      auto fresh = std::to_string(10'000'000 + i);
      // Spacing every send by kResendAfterMs leaves only the limit under test able to refuse.
      f.clock.now += SmsService::kResendAfterMs;
      return codeOf([&] { f.services.sms.send(*conn, c.request(fresh)); });
    };
    for (int i = 0; i < c.limit; ++i) ASSERT_EQ(send(i), "ok") << c.what << " send " << i;
    EXPECT_EQ(send(c.limit), "uni-id-captcha-required") << c.what;
  }
}

TEST(LoginLimits, FailuresCountPerAccountAddressAndDevice) {
  using accounts::LoginLimits;
  using accounts::SignInAttempt;
  struct Case {
    const char* what;
    int limit;
    std::function<SignInAttempt(const std::string& fresh)> attempt;
  } cases[] = {
      {"account over all devices and addresses", LoginLimits::kPerAccount,
       [](auto& n) {
         return SignInAttempt{"username:alice", "d" + n, "ip" + n};
       }},
      {"address", LoginLimits::kPerAddress,
       [](auto& n) {
         return SignInAttempt{"username:u" + n, "d" + n, "10.0.0.1"};
       }},
      {"device", LoginLimits::kPerDevice,
       [](auto& n) {
         return SignInAttempt{"username:u" + n, "dev", "ip" + n};
       }},
  };
  for (const auto& c : cases) {
    fixture::Fixture f;
    auto conn = f.db.acquire();
    // captchaDue must stay false until `limit` failures are recorded for the fixed key, even
    // though every other key changes on each attempt.
    for (int i = 0; i < c.limit; ++i) {
      auto attempt = c.attempt(std::to_string(i));
      ASSERT_FALSE(f.services.loginLimits.captchaDue(*conn, attempt)) << c.what << " " << i;
      f.services.loginLimits.recordFailure(*conn, attempt);
    }
    // The "next" attempt shares only the fixed key with the recorded failures.
    EXPECT_TRUE(f.services.loginLimits.captchaDue(*conn, c.attempt("next"))) << c.what;
    // After one full kWindowMs the recorded failures no longer count.
    f.clock.now += LoginLimits::kWindowMs;
    EXPECT_FALSE(f.services.loginLimits.captchaDue(*conn, c.attempt("next"))) << c.what;
  }
}

TEST(Sms, TestCodeOnlyWhenConfigured) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  // Without a configured test code, that code is simply wrong.
  EXPECT_EQ(
      codeOf([&] { f.services.sms.verify(*conn, "13800000002", "reg-mobile-by-sms", "480297"); }),
      "uni-id-invalid-sms-code");
  // The fourth argument sets the test code that verify accepts.
  accounts::SmsService testMode(f.clock, f.services.captcha, accounts::logSmsSender(), "480297");
  // In test mode every send, even beyond kPerDevice, is refused with the template error and never
  // with captcha-required.
  for (int i = 0; i < accounts::SmsService::kPerDevice + 1; ++i)
    EXPECT_EQ(codeOf([&] {
                testMode.send(*conn, {"d", "ip", "", "13800000002", "reg-mobile-by-sms", ""});
              }),
              "uni-id-invalid-sms-template-id");
  // The mobile check still runs first in test mode.
  EXPECT_EQ(codeOf([&] {
              testMode.send(*conn, {"d", "ip", "", "1380000", "reg-mobile-by-sms", ""});
            }),
            "invalid-param");
  EXPECT_EQ(codeOf([&] { testMode.verify(*conn, "13800000002", "reg-mobile-by-sms", "480297"); }),
            "ok");
}

TEST(CredentialRules, NamesAndPasswordsFollowThePageRules) {
  struct Case {
    std::string username;
    bool ok;
  } names[] = {{"abcd", true},
               {"a13800000000", true},
               {"abc", false},
               {"1abc", false},
               {"ADMIN12", false},
               {"myUser", false},
               {"abcdefghijklmnopq", false},
               {"ab-cd", false},
               {"abcdé", false},
               {std::string("abc\0d", 5), false},
               {"a" + std::string(40'000, 'b'), false}};
  // An empty result means the name is acceptable. The cases require a lowercase first letter and 4
  // to 16 lowercase letters or digits, and they refuse a NUL byte, non-ASCII and very long input.
  for (const auto& c : names)
    EXPECT_EQ(accounts::usernameProblem(c.username).empty(), c.ok) << c.username;

  struct PwCase {
    std::string password;
    bool ok;
  } passwords[] = {{"abc12", true},
                   {"a.b.1", true},
                   {"abcd", false},
                   {"12345", false},
                   {"abcde", false},
                   {"abc 12", false},
                   {"abcdefgh12345678", true},
                   {"abcdefgh123456789", false},
                   {"abc1２", false},
                   {std::string(40'000, '1') + "a", false}};
  // The cases need both letters and digits and 5 to 16 characters, allow punctuation such as '.',
  // and refuse spaces, full-width digits and very long input.
  for (const auto& c : passwords)
    EXPECT_EQ(accounts::passwordProblem(c.password).empty(), c.ok) << c.password;
  // Two hundred draws of generatePassword all pass the same rules.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(accounts::passwordProblem(accounts::generatePassword()), "");
}
