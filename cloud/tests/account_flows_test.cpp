// Account changes through the real action tables: where the slow hash runs, and what a
// password change does to the account's other sessions.
#include <gtest/gtest.h>

#include <vector>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/tables.h"
#include "core/text.h"
#include "fixture.h"

using namespace pelor;
using nlohmann::json;

namespace {

// The fixture is declared first because the dispatcher's initialiser uses its database and
// services.
class AccountFlows : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables = buildTables();
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string userId, token;

  // Each test starts with account "hank", no password yet, and one issued session token.
  void SetUp() override {
    auto conn = f.db.acquire();
    userId = accounts::createUser(*conn, {"hank", "", "", "hank"}, f.clock.now);
    token = f.services.sessions.issue(*conn, userId).token;
  }
  // Cloud function calls through "pelor-app" answer with "code"; object calls through "uni-id-co"
  // answer with "errCode".
  json fn(const std::string& action, json data, const std::string& as) {
    actions::Envelope env;
    env.action = action;
    env.data = std::move(data);
    env.token = as;
    return dispatcher.callFunction(tables.functions.at("pelor-app"), env).body;
  }
  json signIn(const std::string& username, const std::string& password) {
    actions::Envelope env;
    env.action = "login";
    env.data = {{"username", username}, {"password", password}};
    return dispatcher.callObject(tables.objects.at("uni-id-co"), env).body;
  }
  json setPassword(const std::string& type, json form, const std::string& as) {
    return fn("user/updateUserAccount", {{"type", type}, {"data", std::move(form)}}, as);
  }
};

// The hasher's hook runs during every hash. Inside it, the test takes every pooled writer lease,
// then every reader lease, and opens a write transaction; any exception is recorded and fails the
// test.
TEST_F(AccountFlows, PasswordsAreHashedWithNoWriteLockNorConnectionHeld) {
  int hashes = 0;
  std::vector<std::string> blocked;
  f.services.hasher.setWhileHashing([&] {
    ++hashes;
    // Every pooled connection is free while a hash runs, and another writer gets through.
    try {
      for (auto lend : {&store::Database::acquire, &store::Database::acquireReader}) {
        std::vector<store::Lease> all;
        // Takes all kPooled leases of one kind at once, which succeeds only when the hashing call
        // holds none of them.
        for (std::size_t i = 0; i < fixture::TestStore::kPooled; ++i) all.push_back((f.db.*lend)());
        store::inTransaction(*all.front(), store::Connection::TxMode::Write, [] {});
      }
    } catch (const std::exception& e) {
      blocked.push_back(e.what());
    }
  });
  // Sends a registration code so that f.lastSms holds the code the registration case submits.
  f.services.sms.send(*f.db.acquire(), {"d", "ip", "", "13700000001", "reg-mobile-by-sms", ""});
  // The cases run in order and depend on each other: sign-in needs "first1" from the first case,
  // and the change needs it as the old password.
  struct Case {
    const char* what;
    std::function<json()> call;
  } cases[] = {
      {"first password",
       [&] {
         return setPassword("password", {{"password", "first1"}}, token);
       }},
      {"sign-in", [&] { return signIn("hank", "first1"); }},
      {"change",
       [&] {
         return setPassword("reset-password", {{"oldPassword", "first1"}, {"password", "next22"}},
                            token);
       }},
      {"registration",
       [&] {
         return fn("login/register",
                   {{"companyName", "某公司"},
                    {"contact", "张三"},
                    {"mobile", "13700000001"},
                    {"code", f.lastSms},
                    {"checked", true}},
                   "");
       }},
  };
  for (const auto& c : cases) {
    // The hash counter is reset per case, so each case must hash at least once on its own.
    hashes = 0;
    auto answer = c.call();
    // Function answers carry "code" and object answers carry "errCode"; either must be 0.
    auto code = answer.contains("code") ? answer["code"] : answer["errCode"];
    EXPECT_EQ(code, 0) << c.what << ": " << answer.dump();
    EXPECT_GE(hashes, 1) << c.what;
  }
  // The message, and with it front(), is evaluated only when the check fails, that is, when
  // blocked is not empty.
  EXPECT_TRUE(blocked.empty()) << blocked.front();
}

// An SMS send refused for its number or scene is answered while another writer holds the lock.
TEST_F(AccountFlows, SmsSendsRefusedBeforeAnyWriteWaitForNoWriter) {
  // Sends through "uni-id-co" and returns only the answer's "errCode".
  auto send = [&](const std::string& mobile, const std::string& scene) {
    actions::Envelope env;
    env.action = "sendSmsCode";
    env.data = {{"mobile", mobile}, {"scene", scene}};
    return dispatcher.callObject(tables.objects.at("uni-id-co"), env).body["errCode"];
  };
  // This lease holds a write transaction with an uncommitted insert, so any call that needed to
  // write would have to wait for it.
  auto holder = f.db.acquire();
  holder->begin(store::Connection::TxMode::Write);
  holder->execute("INSERT INTO login_failure (account, device_id, time) VALUES ('h', 'd', 1)");
  // A seven-digit number and an unknown scene are refused while the write lock is still held.
  EXPECT_EQ(send("1370000", "login-by-sms"), "invalid-param");
  EXPECT_EQ(send("13700000003", "no-such-scene"), "uni-id-invalid-sms-scene");
  holder->rollback();
  EXPECT_EQ(send("13700000003", "login-by-sms"), 0);
  // The refused sends wrote nothing: only the accepted one left an sms_send row.
  EXPECT_EQ(f.db.acquire()->queryOne("SELECT COUNT(*) AS n FROM sms_send")->integer("n"), 1);
}

// The session that changes the password survives, while the session opened by signing in elsewhere
// is ended.
TEST_F(AccountFlows, AChangedPasswordEndsTheOtherSessions) {
  ASSERT_EQ(setPassword("password", {{"password", "first1"}}, token)["code"], 0);
  auto elsewhere = signIn("hank", "first1")["newToken"]["token"].get<std::string>();
  ASSERT_EQ(fn("user/getUserInfo", {}, elsewhere)["code"], 0);
  ASSERT_EQ(setPassword("reset-password", {{"oldPassword", "first1"}, {"password", "next22"}},
                        token)["code"],
            0);
  EXPECT_EQ(fn("user/getUserInfo", {}, elsewhere)["code"], "uni-id-check-token-failed");
  EXPECT_EQ(fn("user/getUserInfo", {}, token)["code"], 0);
  EXPECT_EQ(signIn("hank", "first1")["errCode"], "uni-id-password-error");
  EXPECT_EQ(signIn("hank", "next22")["errCode"], 0);
}

// Each case expects "invalid-param" unless it names another code. The reset with a wrong old
// password is refused as a password error before its length matters.
TEST_F(AccountFlows, HostileTextIsRefusedWithoutHarm) {
  const std::string huge(40'000, 'a');
  struct Case {
    std::string type;
    json form;
    std::string code = "invalid-param";
  } cases[] = {
      {"reset-password", {{"oldPassword", "x"}, {"password", huge + "1"}}, "uni-id-password-error"},
      {"password", {{"password", huge + "1"}}},
      {"account", {{"username", "a" + huge}, {"password", "abc12"}}},
      {"nickname", {{"nickname", "ab\u202Ecd"}}},
      {"nickname", {{"nickname", std::string("ab\0cd", 5)}}},
      {"avatar", {{"avatar", "x\ny"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(setPassword(c.type, c.form, token)["code"], c.code) << c.type;
  EXPECT_EQ(fn("login/register",
               {{"companyName", "a\u2066bc"},
                {"contact", "张三"},
                {"mobile", "13700000002"},
                {"code", "1234"},
                {"checked", true}},
               "")["code"],
            "invalid-param");
  // None of the refused updates reached the row: the nickname is still "hank" and the avatar still
  // empty.
  auto rows =
      f.db.acquire()->queryOne("SELECT nickname, avatar FROM user_account WHERE _id = ?", {userId});
  EXPECT_EQ(rows->text("nickname"), "hank");
  EXPECT_EQ(rows->text("avatar"), "");
}

// Each "设备" adds two 3-byte characters, so 100 repetitions give 600 bytes, and the device id is
// 601 bytes with the "x".
TEST_F(AccountFlows, ALongMultiByteDeviceIdIsCutOnACharacterBoundary) {
  std::string device;
  for (int i = 0; i < 100; ++i) device += "设备";
  actions::Envelope env;
  env.action = "getImageCaptcha";
  env.data = {{"scene", "login-by-pwd"}};
  env.clientInfo = {{"deviceId", "x" + device}};  // 1 + 600 bytes: 128 falls mid-character
  auto answer = dispatcher.callObject(tables.objects.at("uni-captcha-co"), env).body;
  ASSERT_EQ(answer["errCode"], 0);
  auto stored = f.db.acquire()->queryOne("SELECT device_id FROM captcha")->text("device_id");
  // The limit is 128 bytes. "x" plus 42 whole characters is 1 + 126 = 127 bytes, and a 43rd
  // character would end at byte 130.
  EXPECT_LE(stored.size(), 128u);
  EXPECT_EQ(stored.size(), 127u);  // "x" and 42 whole characters
  EXPECT_TRUE(text::validUtf8(stored));
}

}  // namespace
