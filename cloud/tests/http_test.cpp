// Drives the real pelor-cloud executable over HTTP on a fresh data folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "accounts/login_limits.h"
#include "company/company_store.h"
#include "files/file_storage.h"
#include "fixture.h"
#include "running_server.h"

namespace {

using nlohmann::json;
using namespace pelor;
using fixture::kTestFlags;
using fixture::Server;

// One pelor-cloud server per test suite, reached over HTTP. Each test builds its own client and
// device id. The helpers wrap the two call envelopes, /fn/pelor-app actions and /obj object
// methods, and registerCompany chains them into the signed-in company creator that most tests
// start from.
class CloudHttp : public ::testing::Test {
 protected:
  // The derived fixtures inherit this one pointer. Suites run one after another, so each suite's
  // SetUpTestSuite fills it with a fresh server and TearDownTestSuite empties it again.
  static inline std::unique_ptr<Server> server;
  static void SetUpTestSuite() { server = std::make_unique<Server>(); }
  static void TearDownTestSuite() {
    // A non-zero answer from stop fails the suite, so a server that ends badly after the last test
    // is still caught.
    EXPECT_EQ(server->stop(), 0);
    server.reset();
  }

  // Member initializers run per test, after SetUpTestSuite, so the port is that of the current
  // suite's server.
  httplib::Client client{"127.0.0.1", server->port};
  // A fresh device id per test keeps device-keyed rows apart between tests on the shared server,
  // such as the captcha that captchaCode reads.
  std::string device = "device-" + crypto::randomHex(4);

  // Sends a JSON body, with the token header when one is given, and returns the parsed answer with
  // the HTTP status added under __status. When no response arrives it records the failure and
  // returns null, so callers go on indexing into null.
  json post(const std::string& path, const json& body, const std::string& token = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("token", token);
    auto res = client.Post(path.c_str(), headers, body.dump(), "application/json");
    EXPECT_TRUE(res);
    if (!res) return json();
    auto parsed = json::parse(res->body);
    parsed["__status"] = res->status;
    return parsed;
  }
  // The inner answer of pelor-app.
  json fn(const std::string& action, const json& data, const std::string& token = "",
          const json& companyId = nullptr) {
    // The action, its data, the company id (null when none is named) and the device travel in one
    // envelope. The inner answer sits under data of the platform's reply.
    return post("/fn/pelor-app",
                {{"action", action},
                 {"data", data},
                 {"companyId", companyId},
                 {"clientInfo", {{"deviceId", device}}}},
                token)["data"];
  }
  // Object methods take their arguments as an array. The single params object is sent as its only
  // element, with the device beside it.
  json obj(const std::string& object, const std::string& method, const json& params,
           const std::string& token = "") {
    return post("/obj/" + object + "/" + method,
                {{"params", {params}}, {"clientInfo", {{"deviceId", device}}}}, token)["data"];
  }

  // What registerCompany hands back: the generated credentials, the mobile, a session token and
  // the id of the company created.
  struct Account {
    std::string username, password, mobile, token, companyId;
  };

  // Registers a company through the public flow and signs its creator in.
  Account registerCompany(const std::string& mobile, const std::string& companyName) {
    auto sent =
        obj("uni-id-co", "sendSmsCode", {{"mobile", mobile}, {"scene", "reg-mobile-by-sms"}});
    EXPECT_EQ(sent["errCode"], "uni-id-invalid-sms-template-id");  // the test mode of the page
    auto reg = fn("login/register", {{"companyName", companyName},
                                     {"contact", "张三"},
                                     {"password", ""},
                                     {"mobile", mobile},
                                     {"captcha", ""},
                                     {"code", "480297"},
                                     {"checked", true}});
    // Everything below reads the new account: stop here, not on an empty row.
    if (reg["code"] != 0) throw std::runtime_error("registration refused: " + reg.dump());
    // Registration was sent an empty password. The username and password it generated come back in
    // its data and sign in right after.
    Account account{reg["data"]["username"], reg["data"]["password"], mobile, "", ""};
    account.token = login(
        {{"username", account.username}, {"password", account.password}})["newToken"]["token"];
    // With no company named, getUserLoginInfo answers for the user's default company, which for a
    // new creator is the one just registered.
    account.companyId =
        fn("user/getUserLoginInfo", {}, account.token)["data"]["companyInfo"]["_id"];
    return account;
  }
  json login(const json& credentials) { return obj("uni-id-co", "login", credentials); }

  // Asks the server for an image captcha for this device and scene, then reads its code straight
  // from the captcha table so the test can answer it.
  std::string captchaCode(const std::string& scene) {
    EXPECT_EQ(obj("uni-captcha-co", "getImageCaptcha", {{"scene", scene}})["errCode"], 0);
    // db() opens the server's own database, so the row the HTTP call just wrote can be read here.
    auto db = server->db();
    return db->acquire()
        ->queryOne("SELECT code FROM captcha WHERE device_id = ? AND scene = ?", {device, scene})
        ->text("code");
  }
};

// The set of component names a route may use: the view keys listed in the JSON file the build
// names, plus Layout and ParentView.
std::set<std::string> viewKeys() {
  std::ifstream in(PELOR_VIEW_KEYS_JSON);
  auto keys = json::parse(in).get<std::set<std::string>>();
  keys.insert({"Layout", "ParentView"});
  return keys;
}

// Flattens a route tree depth first, each route before its children, so checks can run over every
// level.
void collectRoutes(const json& routes, std::vector<json>& out) {
  for (const auto& r : routes) {
    out.push_back(r);
    if (r.contains("children")) collectRoutes(r["children"], out);
  }
}

TEST_F(CloudHttp, RegisterLoginAndLoadTheCompanyAndMenu) {
  // checkRegister reports whether the mobile already has an account: false before registration and
  // true after it.
  EXPECT_EQ(fn("login/checkRegister", {{"type", "mobile"}, {"value", "13900000001"}})["data"],
            false);
  auto a = registerCompany("13900000001", "甲公司");
  EXPECT_EQ(fn("login/checkRegister", {{"type", "mobile"}, {"value", "13900000001"}})["data"],
            true);
  // The generated password is 5 to 16 letters, digits or dots, with at least one letter and at
  // least one digit.
  EXPECT_TRUE(
      std::regex_match(a.password, std::regex("^(?=.*[A-Za-z])(?=.*\\d)[A-Za-z\\d.]{5,16}$")));
  // The registered mobile also signs in.
  EXPECT_EQ(login({{"mobile", a.mobile}, {"password", a.password}})["errCode"], 0);

  auto info = fn("user/getUserLoginInfo", {}, a.token);
  // The registering user is the company's creator, and its member name is the contact given at
  // registration.
  EXPECT_EQ(info["data"]["companyInfo"]["role"], "creator");
  EXPECT_EQ(info["data"]["companyInfo"]["name"], "甲公司");
  EXPECT_EQ(info["data"]["companyInfo"]["member_name"], "张三");

  auto routes = fn("user/getUserRoutes", {}, a.token, a.companyId);
  ASSERT_EQ(routes["code"], 0);
  std::vector<json> all;
  collectRoutes(routes["data"], all);
  ASSERT_GT(all.size(), 50u);  // the creator sees the whole tree
  auto keys = viewKeys();
  // Every component named anywhere in the tree must be one of the known view keys.
  for (const auto& r : all)
    if (r.contains("component")) {
      EXPECT_TRUE(keys.count(r["component"].get<std::string>())) << r["component"];
    }

  // The home page loads before any document exists.
  auto home = fn("dashboard/getHomeStatsData", {}, a.token, a.companyId);
  // With no documents yet, the day totals are zero and the by-date report is an empty array rather
  // than an error.
  EXPECT_EQ(home["data"]["dayData"]["orders_total_amount"], 0);
  EXPECT_EQ(
      fn("sales/report/groupSalesStatsByDate", {{"dateType", "day"}}, a.token, a.companyId)["data"],
      json::array());

  // The account answer leaves out both the password and its hash, and reports password_confirmed
  // as true for the new creator.
  auto account = fn("user/getUserAccount", {}, a.token)["data"];
  EXPECT_FALSE(account.contains("password"));
  EXPECT_FALSE(account.contains("password_hash"));
  EXPECT_EQ(account["password_confirmed"], true);
  EXPECT_EQ(account["mobile"], a.mobile);
}

TEST_F(CloudHttp, AccountChangesFollowTheRules) {
  auto a = registerCompany("13900000002", "乙公司");
  // Sends one kind of account change and returns only the inner code: 0 when accepted, a string
  // code when refused.
  auto update = [&](const std::string& type, const json& form) {
    return fn("user/updateUserAccount", {{"type", type}, {"data", form}}, a.token)["code"];
  };
  EXPECT_EQ(update("password", {{"password", "abc123"}}), "invalid-param");  // one is set
  // Changing the password needs the current one. A wrong old password and a three-letter new one
  // are each refused before the right pair succeeds, after which the new password signs in.
  EXPECT_EQ(update("reset-password", {{"oldPassword", "wrong1"}, {"password", "abc123"}}),
            "uni-id-password-error");
  EXPECT_EQ(update("reset-password", {{"oldPassword", a.password}, {"password", "abc"}}),
            "invalid-param");
  EXPECT_EQ(update("reset-password", {{"oldPassword", a.password}, {"password", "abc123"}}), 0);
  EXPECT_EQ(login({{"username", a.username}, {"password", "abc123"}})["errCode"], 0);

  // Of three username changes with the same password, Admin01 is refused, demo is accepted, and a
  // later demo2 is refused.
  EXPECT_EQ(update("account", {{"username", "Admin01"}, {"password", "abc123"}}), "invalid-param");
  EXPECT_EQ(update("account", {{"username", "demo"}, {"password", "abc123"}}), 0);
  EXPECT_EQ(update("account", {{"username", "demo2"}, {"password", "abc123"}}), "invalid-param");
  // A one-character nickname is refused and a two-character one accepted. An unknown change type
  // is refused too.
  EXPECT_EQ(update("nickname", {{"nickname", "好"}}), "invalid-param");
  EXPECT_EQ(update("nickname", {{"nickname", "好人"}}), 0);
  EXPECT_EQ(update("unknown", json::object()), "invalid-param");
  EXPECT_EQ(fn("user/getUserInfo", {}, a.token)["data"]["nickname"], "好人");
  EXPECT_EQ(fn("user/checkUserName", {{"type", "username"}, {"value", "DEMO"}}, a.token)["data"],
            false);  // one's own name is not "taken"

  auto b = registerCompany("13900000003", "丙公司");
  // The same check for another user reports DEMO as taken, so names compare without regard to
  // case.
  EXPECT_EQ(fn("user/checkUserName", {{"type", "username"}, {"value", "DEMO"}}, b.token)["data"],
            true);
  EXPECT_EQ(fn("user/updateUserAccount",
               {{"type", "mobile"}, {"data", {{"mobile", a.mobile}, {"code", "480297"}}}},
               b.token)["code"],
            "invalid-param");  // bound to another account
}

// Failed sign-ins are counted per client address too, and every test here comes from the
// same address: the tests that fail sign-ins get a server of their own.
class CloudHttpSignInLimits : public CloudHttp {};

// Two wrong passwords answer password-error, and the third already answers captcha-required. From
// then on even the right password is held back until a captcha is answered.
TEST_F(CloudHttpSignInLimits, RepeatedWrongPasswordsDemandASingleUseCaptcha) {
  auto a = registerCompany("13900000004", "丁公司");
  json wrong = {{"username", a.username}, {"password", "wrong1"}};
  EXPECT_EQ(login(wrong)["errCode"], "uni-id-password-error");
  EXPECT_EQ(login(wrong)["errCode"], "uni-id-password-error");
  EXPECT_EQ(login(wrong)["errCode"], "uni-id-captcha-required");
  json right = {{"username", a.username}, {"password", a.password}};
  EXPECT_EQ(login(right)["errCode"], "uni-id-captcha-required");  // even the right password

  // A captcha is issued but answered wrongly, so the sign-in fails on the captcha and not on the
  // password.
  captchaCode("login-by-pwd");
  right["captcha"] = "ZZZZ";
  EXPECT_EQ(login(right)["errCode"], "uni-captcha-verify-fail");
  // A wrong password behind a right captcha says so, so the page renews the spent image.
  wrong["captcha"] = captchaCode("login-by-pwd");
  EXPECT_EQ(login(wrong)["errCode"], "uni-id-password-error");
  wrong.erase("captcha");
  // Each sign-in that carries a captcha spends it, so a fresh one is fetched for the right
  // password.
  right["captcha"] = captchaCode("login-by-pwd");
  auto ok = login(right);
  EXPECT_EQ(ok["errCode"], 0);
  EXPECT_EQ(ok["passwordConfirmed"], true);

  // The success clears the count; once it is reached again the spent captcha fails.
  EXPECT_EQ(login(wrong)["errCode"], "uni-id-password-error");
  EXPECT_EQ(login(wrong)["errCode"], "uni-id-password-error");
  EXPECT_EQ(login(wrong)["errCode"], "uni-id-captcha-required");
  // right still holds the captcha used for the successful sign-in above.
  EXPECT_EQ(login(right)["errCode"], "uni-captcha-verify-fail");
  // The count is per account, whichever device the caller claims to be.
  device = "another-device";
  EXPECT_EQ(login({{"username", a.username}, {"password", a.password}})["errCode"],
            "uni-id-captcha-required");
  // An unknown username is still answered account-not-exists here.
  EXPECT_EQ(login({{"username", "nobody-here"}, {"password", "x1"}})["errCode"],
            "uni-id-account-not-exists");
}

class CloudHttpAddressLimit : public CloudHttp {};

TEST_F(CloudHttpAddressLimit, FailuresFromOneAddressDemandACaptchaWhateverAccountAndDevice) {
  // Each attempt names a different unknown user from a different device, so only the shared client
  // address ties them together. With a limit of N, attempts 0 to N-2 (i + 1 < N) answer
  // account-not-exists. Attempt N-1, the N-th failure from the address, already answers
  // captcha-required.
  for (int i = 0; i < accounts::LoginLimits::kPerAddress; ++i) {
    device = "device-" + std::to_string(i);
    json attempt = {{"username", "nobody" + std::to_string(i)}, {"password", "x1"}};
    ASSERT_EQ(login(attempt)["errCode"], i + 1 < accounts::LoginLimits::kPerAddress
                                             ? "uni-id-account-not-exists"
                                             : "uni-id-captcha-required")
        << i;
  }
  // Past the limit, a new account name from a new device is refused the same way.
  device = "yet-another-device";
  EXPECT_EQ(login({{"username", "someone-else"}, {"password", "x1"}})["errCode"],
            "uni-id-captcha-required");
}

TEST_F(CloudHttp, CompaniesAreSeparatedAndSwitchable) {
  auto a = registerCompany("13900000005", "戊公司");
  auto b = registerCompany("13900000006", "己公司");
  // B's token on A's company.
  EXPECT_EQ(fn("user/getUserRoutes", {}, b.token, a.companyId)["code"],
            "uni-id-company-member-failed");
  // Making a company the default is refused the same way when the caller is not one of its
  // members.
  EXPECT_EQ(fn("user/getUserCompany", {{"companyId", a.companyId}, {"setDefault", true}},
               b.token)["code"],
            "uni-id-company-member-failed");
  // Naming a company with no token at all fails on the token check.
  EXPECT_EQ(fn("user/getUserRoutes", {}, "", a.companyId)["code"], "uni-id-check-token-failed");

  // A second company for A: A joins B's company as an admin.
  auto db = server->db();
  auto conn = db->acquire();
  auto aUser =
      conn->queryOne("SELECT _id FROM user_account WHERE username = ?", {a.username})->text("_id");
  company::addMember(*conn, {b.companyId, aUser, "甲", "", {"manager-admin"}, {}}, 1);

  auto list = fn("user/getUserCompanys", {}, a.token)["data"];
  ASSERT_EQ(list.size(), 2u);
  // setDefault makes b's company a's default, so the next getUserLoginInfo without a company id
  // answers with it. The role answered for the manager-admin role is admin.
  auto switched =
      fn("user/getUserCompany", {{"companyId", b.companyId}, {"setDefault", true}}, a.token);
  ASSERT_EQ(switched["code"], 0);
  EXPECT_EQ(switched["data"]["role"], "admin");
  EXPECT_EQ(switched["data"]["name"], "己公司");
  EXPECT_EQ(fn("user/getUserLoginInfo", {}, a.token)["data"]["companyInfo"]["_id"], b.companyId);
  // A stale company id of another login does not lock the user out.
  EXPECT_EQ(fn("user/getUserLoginInfo", {}, b.token, a.companyId)["data"]["companyInfo"]["_id"],
            b.companyId);
}

TEST_F(CloudHttp, AMemberWithOneMenuSeesOnlyItsRoutes) {
  auto a = registerCompany("13900000007", "庚公司");
  auto b = registerCompany("13900000008", "辛公司");
  auto db = server->db();
  auto conn = db->acquire();
  auto bUser =
      conn->queryOne("SELECT _id FROM user_account WHERE username = ?", {b.username})->text("_id");
  // The member is given two permission codes and no role. The company answer reports the role user
  // and exactly these codes.
  std::set<std::string> held = {"sales-manage", "sales-orders-create"};
  company::addMember(*conn, {a.companyId, bUser, "店员", "", {}, {held.begin(), held.end()}}, 1);

  auto info = fn("user/getUserCompany", {{"companyId", a.companyId}}, b.token)["data"];
  EXPECT_EQ(info["role"], "user");
  EXPECT_EQ(info["permissions"].get<std::set<std::string>>(), held);

  auto routes = fn("user/getUserRoutes", {}, b.token, a.companyId);
  ASSERT_EQ(routes["code"], 0);
  std::vector<json> all;
  collectRoutes(routes["data"], all);
  ASSERT_FALSE(all.empty());
  std::set<std::string> paths;
  // A route's permission is null, a single code or a list. Every route returned must be open (no
  // code or an empty list) or need at least one held code.
  for (const auto& r : all) {
    paths.insert(r.value("path", ""));
    if (!r.contains("permission") || r["permission"].is_null()) continue;
    auto codes = r["permission"].is_array() ? r["permission"].get<std::vector<std::string>>()
                                            : std::vector<std::string>{r["permission"]};
    bool granted = codes.empty() ||
                   std::any_of(codes.begin(), codes.end(), [&](auto& c) { return held.count(c); });
    EXPECT_TRUE(granted) << r.dump();
  }
  // The order-creation page is reachable, while the goods and role management pages are left out.
  EXPECT_TRUE(paths.count("/sales/orders/ordersCreate"));
  EXPECT_FALSE(paths.count("/goods/index"));
  EXPECT_FALSE(paths.count("/system/role/index"));
}

TEST_F(CloudHttp, TheRouteTreeIsSentCompressedWhenTheClientAcceptsIt) {
  auto a = registerCompany("13900000013", "寅公司");
  auto body =
      json{{"action", "user/getUserRoutes"}, {"data", json::object()}, {"companyId", a.companyId}}
          .dump();
  // The same request is sent raw twice, once asking for gzip. Only that answer comes back with
  // Content-Encoding gzip, and both parse to the same answer.
  auto plain = client.Post("/fn/pelor-app", {{"token", a.token}}, body, "application/json");
  auto packed = client.Post("/fn/pelor-app", {{"token", a.token}, {"Accept-Encoding", "gzip"}},
                            body, "application/json");
  ASSERT_TRUE(plain && packed);
  EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(json::parse(packed->body), json::parse(plain->body));  // the client inflates it
  EXPECT_EQ(json::parse(plain->body)["data"]["code"], 0);
}

TEST_F(CloudHttp, QrSignInIssuesOneSessionForTheConfirmingUser) {
  auto a = registerCompany("13900000009", "壬公司");
  // The QR code comes as a PNG data URL, along with the scene id checked below.
  auto created = fn("login/createWxAppLoginQrCode", json::object())["data"];
  EXPECT_EQ(created["qrcode"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  std::string sceneId = created["sceneId"];
  // Checks the pclogin scene and returns its inner data: the state and, once confirmed, a token.
  auto check = [&] {
    return fn("login/checkScanWxAppQrCode", {{"scene", "pclogin"}, {"sceneId", sceneId}})["data"];
  };
  EXPECT_EQ(check()["state"], 0);
  // The /dev/scene route moves the scene to a given state. State 1 is then reported back, and 9
  // with a username completes the scene for that user.
  EXPECT_EQ(post("/dev/scene/" + sceneId, {{"state", 1}})["success"], true);
  EXPECT_EQ(check()["state"], 1);
  EXPECT_EQ(post("/dev/scene/" + sceneId, {{"state", 9}, {"username", a.username}})["success"],
            true);
  // State 9 comes with a session for the confirming user, which opens that user's own account.
  auto done = check();
  ASSERT_EQ(done["state"], 9);
  auto token = done["token"].get<std::string>();
  EXPECT_EQ(fn("user/getUserInfo", {}, token)["data"]["nickname"], "张三");
  // Once the token has been handed out, the scene answers -1 with no token, as an unknown scene id
  // does, so one confirmation yields one session.
  auto again = check();
  EXPECT_EQ(again["state"], -1);
  EXPECT_FALSE(again.contains("token"));
  EXPECT_EQ(fn("login/checkScanWxAppQrCode",
               {{"scene", "pclogin"}, {"sceneId", "nope"}})["data"]["state"],
            -1);
}

TEST_F(CloudHttp, MemberScenesArePrivateToTheirCreator) {
  auto a = registerCompany("13900000010", "癸公司");
  // The creator makes a local scene carrying its own data. The dev route then completes it with
  // data of its own.
  auto created = fn("common/createSceneQrCode", {{"scene", "local"}, {"data", {{"k", 1}}}}, a.token,
                    a.companyId);
  ASSERT_EQ(created["code"], 0);
  std::string sceneId = created["data"]["sceneId"];
  post("/dev/scene/" + sceneId, {{"state", 9}, {"username", a.username}, {"data", {{"lat", 1}}}});
  // The creator reads back state 9 and the data set on completion.
  auto seen =
      fn("common/getScene", {{"scene", "local"}, {"sceneId", sceneId}}, a.token, a.companyId);
  EXPECT_EQ(seen["data"]["state"], 9);
  EXPECT_EQ(seen["data"]["data"]["lat"], 1);
  // A user of another company gets -1 for that scene id, the same answer an unknown id gets.
  auto b = registerCompany("13900000011", "子公司");
  EXPECT_EQ(fn("common/getScene", {{"scene", "local"}, {"sceneId", sceneId}}, b.token,
               b.companyId)["data"]["state"],
            -1);
}

TEST_F(CloudHttp, ParallelSignUpsAndSignInsAllSucceed) {
  // Writers queue on the database lock instead of failing with "database is locked".
  constexpr int kClients = 8;
  // Each thread uses its own client and its own mobile, 13700000000 to 13700000007, and writes
  // only its own slot of answers.
  std::vector<std::thread> clients;
  std::vector<json> answers(kClients);
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      httplib::Client own("127.0.0.1", server->port);
      std::string mobile = "1370000000" + std::to_string(i);
      auto call = [&](const std::string& path, const json& body, const std::string& token = "") {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("token", token);
        auto res = own.Post(path.c_str(), headers, body.dump(), "application/json");
        // A missing response yields null instead of a parsed body.
        return res ? json::parse(res->body)["data"] : json();
      };
      auto reg = call("/fn/pelor-app", {{"action", "login/register"},
                                        {"data",
                                         {{"companyName", "并发" + std::to_string(i)},
                                          {"contact", "并发用户"},
                                          {"mobile", mobile},
                                          {"code", "480297"},
                                          {"checked", true}}}});
      auto login =
          call("/obj/uni-id-co/login",
               {{"params",
                 json::array({json{{"mobile", mobile}, {"password", reg["data"]["password"]}}})}});
      answers[i] =
          call("/fn/pelor-app", {{"action", "user/getUserLoginInfo"}, {"data", json::object()}},
               login.value("newToken", json::object()).value("token", ""));
    });
  for (auto& t : clients) t.join();
  // Every chain must end with its own company's login info, proving that the registration, sign-in
  // and read all went through.
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(answers[i]["code"], 0) << answers[i].dump();
    EXPECT_EQ(answers[i]["data"]["companyInfo"]["name"], "并发" + std::to_string(i));
  }
}

TEST_F(CloudHttp, MalformedRequestsAreRefusedAndWriteNothing) {
  auto db = server->db();
  // Counts user accounts. The count must not change across all the refused requests.
  auto users = [&] {
    return db->acquire()->queryOne("SELECT COUNT(*) AS n FROM user_account")->integer("n");
  };
  auto before = users();
  struct Case {
    std::string path, body;
    int status;
    std::string code;  // platform code, or the inner business code when status is 200
  } cases[] = {
      {"/fn/pelor-app", "not json", 400, "invalid-request"},
      {"/fn/pelor-app", "[1,2]", 400, "invalid-request"},
      {"/fn/pelor-app", R"({"data":{}})", 400, "invalid-request"},
      {"/fn/pelor-app", R"({"action":5})", 400, "invalid-request"},
      {"/fn/pelor-app", R"({"action":"login/register","data":"x"})", 400, "invalid-request"},
      {"/fn/pelor-app", R"({"action":"login/register","companyId":7})", 400, "invalid-request"},
      {"/fn/nothing", R"({"action":"a"})", 404, "function-not-found"},
      {"/obj/uni-id-co/nothing", R"({"params":[{}]})", 404, "method-not-found"},
      {"/obj/nothing/login", R"({"params":[{}]})", 404, "object-not-found"},
      {"/obj/uni-id-co/login", R"({"params":"x"})", 400, "invalid-request"},
      {"/fn/pelor-app", R"({"action":"no/such/action"})", 200, "action-not-found"},
      {"/fn/pelor-app",
       R"({"action":"login/register","data":{"companyName":["x"],"contact":"张三","mobile":"13900000099","code":"480297","checked":true}})",
       200, "invalid-param"},
      {"/fn/pelor-app",
       R"({"action":"login/register","data":{"companyName":"某公司","contact":"张三","mobile":"13900000099","code":"111111","checked":true}})",
       200, "uni-id-invalid-sms-code"},
      {"/fn/pelor-app",
       R"({"action":"login/register","data":{"companyName":"某公司","contact":"张三","mobile":"13900000099","code":"480297","checked":false}})",
       200, "invalid-param"},
      {"/fn/pelor-app", std::string(5 * 1024 * 1024, ' '), 413, "payload-too-large"},
  };
  // Each body is posted raw, with no token or device. A status other than 200 is a platform
  // refusal, answered with success false and an error code. A 200 carries a business refusal
  // inside data.
  for (const auto& c : cases) {
    auto res = client.Post(c.path.c_str(), c.body, "application/json");
    ASSERT_TRUE(res) << c.path;
    // Only the first 80 characters of the body go into a failure message, which keeps the 5 MiB
    // case readable.
    EXPECT_EQ(res->status, c.status) << c.body.substr(0, 80);
    auto body = json::parse(res->body);
    if (c.status == 200) {
      EXPECT_EQ(body["data"]["code"], c.code) << c.body.substr(0, 80);
    } else {
      EXPECT_EQ(body["success"], false);
      EXPECT_EQ(body["error"]["code"], c.code) << c.body.substr(0, 80);
    }
  }
  // Nothing was registered, including the mobile that the three business-refused registrations
  // used.
  EXPECT_EQ(users(), before);
  EXPECT_EQ(fn("login/checkRegister", {{"type", "mobile"}, {"value", "13900000099"}})["data"],
            false);
}

TEST_F(CloudHttp, FilesNeedATokenAndStayInsideTheCallersFolders) {
  auto a = registerCompany("13900000012", "丑公司");
  auto b = registerCompany("13900000014", "寅公司");
  // The two user ids name the per-user folders, a's own and b's.
  auto uid = fn("user/getUserInfo", {}, a.token)["data"]["_id"].get<std::string>();
  auto otherUid = fn("user/getUserInfo", {}, b.token)["data"]["_id"].get<std::string>();
  // Posts a multipart upload with the cloud path, a small PNG and, when given, the company the
  // file is made in.
  auto upload = [&](const std::string& cloudPath, const std::string& token,
                    const std::string& companyId = "") {
    httplib::MultipartFormDataItems items = {{"cloudPath", cloudPath, "", ""},
                                             {"file", "PNGDATA", "a.png", "image/png"}};
    if (!companyId.empty()) items.push_back({"companyId", companyId, "", ""});
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("token", token);
    return client.Post("/file", headers, items);
  };
  // The goods folder of a's company, under which a may upload.
  auto own = "cloud-file/" + a.companyId + "/goods/";
  // Each case gives a path and token with the status expected. 401 means no token, 400 a malformed
  // path or name such as a 256-character segment, 403 a well-formed path outside the caller's
  // folders, and 200 the caller's avatar folders.
  struct Case {
    std::string cloudPath;
    std::string token;
    int status;
  } cases[] = {
      {own + "a.png", "", 401},
      {"../escape.png", a.token, 400},
      {own + std::string(256, 'x') + "/a.png", a.token, 400},
      {"cloud-file/" + b.companyId + "/goods/a.png", a.token, 403},  // another company
      {"cloud-file/" + otherUid + "/avatar/a.png", a.token, 403},    // another user
      {"avatar/" + otherUid + "/a.png", a.token, 403},
      {"cloud-file/" + uid + "/goods/a.png", a.token, 403},  // a user folder holds avatars only
      {"anywhere/a.png", a.token, 403},
      {"cloud-file/" + uid + "/avatar/a.png", a.token, 200},
      {"avatar/" + uid + "/a.png", a.token, 200},
      {"temp-cloud-file/202612/1-abcd.pdf", a.token, 403},  // made in no company
      // Names that would list reordered, or hold invisible controls.
      {own + "inv\u202Eexe.txt", a.token, 400},
      {own + "a\u2067b\u2069.png", a.token, 400},
      {own + "a\u0085b.png", a.token, 400},
      {own + "a\tb.png", a.token, 400},
  };
  for (const auto& c : cases)
    EXPECT_EQ(upload(c.cloudPath, c.token)->status, c.status) << c.cloudPath;
  // A hand-off file is made in a company the caller is a member of.
  EXPECT_EQ(upload("temp-cloud-file/202612/1-abcd.pdf", a.token, a.companyId)->status, 200);
  // Naming a company the caller is not a member of is refused.
  EXPECT_EQ(upload("temp-cloud-file/202612/1-abcd.pdf", a.token, b.companyId)->status, 403);
  // The company folder says which company an upload is made in.
  EXPECT_EQ(upload(own + "b.png", a.token, b.companyId)->status, 200);
  // The control-character refusal carries a message for the page, not only the status.
  EXPECT_EQ(json::parse(upload(own + "inv\u202Eexe.txt", a.token)->body)["error"]["message"],
            "文件名不能包含控制字符");

  // A non-ASCII file name is stored. The address returned differs from the plain urlPath of the
  // cloud path, so it cannot be built from the path alone.
  auto ok = upload(own + "头像.png", a.token);
  ASSERT_EQ(ok->status, 200);
  auto url = json::parse(ok->body)["url"].get<std::string>();
  // The address is cut from /file/ onward, so it is fetched through this test's own client.
  auto path = url.substr(url.find("/file/"));
  EXPECT_NE(path, "/file/" + files::FileStorage::urlPath(own + "头像.png"));  // not guessable
  auto got = client.Get(path.c_str());
  ASSERT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "PNGDATA");
  EXPECT_EQ(got->get_header_value("Content-Type"), "image/png");
  // A path under a stored file is the caller's mistake, not the server's.
  auto plain = json::parse(upload(own + "plain.png", a.token)->body)["url"].get<std::string>();
  // The stored path is what follows the six characters of /file/ in the returned address.
  // Uploading beneath that path is refused with 400.
  auto storedPath = plain.substr(plain.find("/file/") + 6);
  EXPECT_EQ(upload(storedPath + "/x.png", a.token)->status, 400);
  // Escapes out of the file root answer 404, whether encoded or not.
  EXPECT_EQ(client.Get("/file/..%2F..%2Fvendalo.db")->status, 404);
  EXPECT_EQ(client.Get("/file/../upload-tmp/x")->status, 404);
}

// A company's uploads have a quota and a rate: past either the upload is refused with a
// message the page shows, and nothing of it is stored.
class CloudHttpStorage : public CloudHttp {
 protected:
  // This hides the base SetUpTestSuite, so this suite's server starts with a 2 MB quota and a rate
  // of 1 MB per minute. The base TearDownTestSuite still stops it.
  static void SetUpTestSuite() {
    auto flags = kTestFlags;
    flags.insert(flags.end(), {"--storage-quota-mb", "2", "--upload-mb-per-minute", "1"});
    server = std::make_unique<Server>(flags);
  }
};

TEST_F(CloudHttpStorage, UploadsPastTheQuotaOrTheRateAreRefusedAndNotStored) {
  auto a = registerCompany("13900000024", "申公司");
  auto folder = "cloud-file/" + a.companyId + "/goods/";
  // Uploads kib KiB to the same path each time.
  auto upload = [&](std::size_t kib) {
    httplib::MultipartFormDataItems items = {
        {"cloudPath", folder + "a.png", "", ""},
        {"file", std::string(kib * 1024, 'x'), "a.png", "image/png"}};
    return client.Post("/file", {{"token", a.token}}, items);
  };
  // The wait counts down from the first upload: a loaded machine may have spent a second since.
  struct Case {
    std::size_t kib;
    int status;
    std::string message;  // a pattern
  } cases[] = {
      {600, 200, ""},
      {600, 403, "上传过于频繁, 请 (11|10) 秒后重试"},
      {1500, 403, "存储空间不足: 已用 0\\.6 MB, 上限 2\\.0 MB"},
  };
  // Traced: the first 600 KiB is stored. A second 600 KiB would make 1200 KiB in the minute, over
  // 1024, so it is refused with a wait. 1500 KiB more would make 2100 KiB, over the 2048 KiB
  // quota, and the 614400 bytes used print as 0.6 MB. An empty pattern matches the empty message
  // of the success.
  for (const auto& c : cases) {
    auto res = upload(c.kib);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.kib;
    auto body = json::parse(res->body);
    EXPECT_TRUE(std::regex_match(body.value(json::json_pointer("/error/message"), ""),
                                 std::regex(c.message)))
        << c.kib << ": " << res->body;
  }
  // Only the first upload left a file in the folder.
  std::size_t stored = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(server->dataDir / "files" / folder))
    stored += entry.is_regular_file();
  EXPECT_EQ(stored, 1u);
}

// A member who may export could repeat a large export until the disk was full: exports now
// count toward the company's quota, and every export refuses as an upload does once it is full.
TEST_F(CloudHttpStorage, ExportsPastTheQuotaAreRefusedAndNotStored) {
  auto a = registerCompany("13900000025", "酉公司");
  // 2047 KiB is stored, one KiB under the 2 MB quota, and 2047 / 1024 prints as 2.0 MB used.
  httplib::MultipartFormDataItems items = {
      {"cloudPath", "cloud-file/" + a.companyId + "/goods/big.png", "", ""},
      {"file", std::string(2 * 1024 * 1024 - 1024, 'x'), "big.png", "image/png"}};
  ASSERT_EQ(client.Post("/file", {{"token", a.token}}, items)->status, 200);
  // Six export actions across different documents are each refused with the quota code and
  // message.
  for (const char* action : {"goods/index/exportGoods", "stock/goods/exportGoods",
                             "store/index/exportStore", "sales/orders/exportOrders",
                             "purchase/refund/exportOrders", "finance/receipt/exportOrders"}) {
    auto answer = fn(action, {{"keyword", ""}}, a.token, a.companyId);
    EXPECT_EQ(answer["code"], "storage-quota-exceeded") << action;
    EXPECT_EQ(answer["message"], "存储空间不足: 已用 2.0 MB, 上限 2.0 MB") << action;
  }
  // No export folder was made for the company, and its recorded use is still the one upload.
  EXPECT_FALSE(std::filesystem::exists(server->dataDir / "files" / "export" / a.companyId));
  auto use = server->db()->acquire()->queryOne("SELECT bytes FROM storage_use WHERE owner_id = ?",
                                               {a.companyId});
  EXPECT_EQ(use->integer("bytes"), 2 * 1024 * 1024 - 1024);
}

// Under a company's quota, each member could store as much again in temp-cloud-file/: hand-off
// files counted for the uploading account alone. They count for the company they are made in.
class CloudHttpCompanyQuota : public CloudHttp {
 protected:
  static void SetUpTestSuite() {
    auto flags = kTestFlags;
    // With a rate of 100 MB per minute, only the 2 MB quota can refuse an upload here.
    flags.insert(flags.end(), {"--storage-quota-mb", "2", "--upload-mb-per-minute", "100"});
    server = std::make_unique<Server>(flags);
  }
};

TEST_F(CloudHttpCompanyQuota, MembersCannotGrowTheCompanysDiskPastItsQuotaThroughTemporaryFiles) {
  auto a = registerCompany("13900000026", "戌公司");
  // Uploads kib KiB made in a's company with the given token. It returns the status and error
  // message as one string, such as "200 " on success.
  auto upload = [&](const std::string& token, const std::string& cloudPath, std::size_t kib) {
    httplib::MultipartFormDataItems items = {
        {"cloudPath", cloudPath, "", ""},
        {"companyId", a.companyId, "", ""},
        {"file", std::string(kib * 1024, 'x'), "a.pdf", "application/pdf"}};
    auto res = client.Post("/file", {{"token", token}}, items);
    return std::to_string(res->status) + " " +
           json::parse(res->body).value(json::json_pointer("/error/message"), "");
  };
  ASSERT_EQ(upload(a.token, "cloud-file/" + a.companyId + "/goods/a.png", 1200), "200 ");
  std::vector<std::string> members;
  auto db = server->db();
  // Three users register companies of their own and are then added to a's company with one
  // permission each.
  for (const auto* mobile : {"13900000027", "13900000028", "13900000029"}) {
    auto m = registerCompany(mobile, std::string("亥公司") + mobile);
    auto uid = db->acquire()
                   ->queryOne("SELECT _id FROM user_account WHERE username = ?", {m.username})
                   ->text("_id");
    company::addMember(*db->acquire(), {a.companyId, uid, "店员", "", {}, {"sales-manage"}}, 1);
    members.push_back(m.token);
  }
  auto temp = [](int n) { return "temp-cloud-file/202612/" + std::to_string(n) + "-abcd.pdf"; };
  // Traced: 1200 + 400 + 400 = 2000 KiB fits the 2048 KiB quota. A third 400 would make 2400, so
  // it is refused, with 2000 KiB printing as 2.0 MB. A temp-print-file upload counts for the same
  // company and is refused too.
  EXPECT_EQ(upload(members[0], temp(1), 400), "200 ");
  EXPECT_EQ(upload(members[1], temp(2), 400), "200 ");
  EXPECT_EQ(upload(members[2], temp(3), 400), "403 存储空间不足: 已用 2.0 MB, 上限 2.0 MB");
  EXPECT_EQ(upload(members[0], "temp-print-file/202612/4-abcd.pdf", 400),
            "403 存储空间不足: 已用 2.0 MB, 上限 2.0 MB");
  auto conn = db->acquire();
  // storage_use holds the company's bytes: 2000 KiB, the members' temporary files counted together
  // with the creator's upload.
  EXPECT_EQ(conn->queryOne("SELECT bytes FROM storage_use WHERE owner_id = ?", {a.companyId})
                ->integer("bytes"),
            2000 * 1024);
  std::size_t stored = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(server->dataDir / "files" / "temp-cloud-file"))
    stored += entry.is_regular_file();
  // Only the two accepted temporary files were stored.
  EXPECT_EQ(stored, 2u);
}

// A document PDF handed to the courier print component is fetched without a token, so its
// address carries a signature that opens that one file for a day; nothing else opens it.
TEST_F(CloudHttp, PrintHandOffFilesOpenOnlyByTheirSignedAddress) {
  auto a = registerCompany("13900000020", "巳公司");
  httplib::MultipartFormDataItems items = {
      {"cloudPath", "temp-print-file/202612/1-abcd.pdf", "", ""},
      {"companyId", a.companyId, "", ""},
      {"file", "%PDF-1.7 x", "a.pdf", "application/pdf"}};
  auto res = client.Post("/file", {{"token", a.token}}, items);
  ASSERT_EQ(res->status, 200);
  // The fileID of a print hand-off carries expires and sig in its query.
  auto url = json::parse(res->body)["fileID"].get<std::string>();
  auto signedPath = url.substr(url.find("/file/"));
  ASSERT_NE(signedPath.find("?expires="), std::string::npos) << url;
  // The signed address opens the PDF with no token.
  auto got = client.Get(signedPath.c_str());
  ASSERT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "%PDF-1.7 x");
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/pdf");

  // The address is split into the path, the expires value (after the 8 characters of "expires=",
  // up to the ampersand) and the signature after "sig=".
  auto path = signedPath.substr(0, signedPath.find('?'));
  auto query = signedPath.substr(signedPath.find('?') + 1);
  auto expires = query.substr(8, query.find('&') - 8);
  auto sig = query.substr(query.find("sig=") + 4);
  std::string flipped = sig;
  // The first character of the signature is changed to a or b, whichever differs from it.
  flipped[0] = flipped[0] == 'a' ? 'b' : 'a';
  // Each variant answers 404: no query, no signature, a changed signature, a later expiry under
  // the old signature, and another path under the right query.
  for (const auto& tampered :
       {path, path + "?expires=" + expires, path + "?expires=" + expires + "&sig=" + flipped,
        path + "?expires=" + std::to_string(std::stoll(expires) + 1) + "&sig=" + sig,
        path + "x?" + query})
    EXPECT_EQ(client.Get(tampered.c_str())->status, 404) << tampered;
}

// The file manager lists the files in the company's folder only, by type, to its
// administrators; the menu page reads the route tree as menu entries, likewise.
TEST_F(CloudHttp, AdministratorsReadTheCompanysFilesAndTheMenuTree) {
  auto a = registerCompany("13900000016", "卯公司");
  auto b = registerCompany("13900000018", "辰公司");
  // Uploads 2048 bytes as who, made in who's company.
  auto upload = [&](const Account& who, const std::string& path) {
    httplib::MultipartFormDataItems items = {{"cloudPath", path, "", ""},
                                             {"companyId", who.companyId, "", ""},
                                             {"file", std::string(2048, 'x'), "f", "image/png"}};
    auto res = client.Post("/file", {{"token", who.token}}, items);
    EXPECT_EQ(res->status, 200) << path;
  };
  upload(a, "cloud-file/" + a.companyId + "/logo/商标.png");
  upload(a, "cloud-file/" + a.companyId + "/docs/price.XLSX");
  upload(a, "cloud-file/" + a.companyId + "/misc/readme");
  upload(b, "cloud-file/" + b.companyId + "/logo/other.png");
  // A temporary file made in a's company, outside its cloud-file folder, must not be listed.
  upload(a, "temp-cloud-file/202612/1-abcd.pdf");
  // Lists files by fileType in a's company. The action here is named with a leading slash.
  auto list = [&](const std::string& type, const std::string& token) {
    return fn("/file/getFileList", {{"fileType", type}}, token, a.companyId);
  };
  // Flattens each record into name|extension|folder for comparison. The extension is lowercased,
  // and a file without one has an empty extension.
  auto names = [&](const std::string& type) {
    std::set<std::string> out;
    auto answer = list(type, a.token);
    for (const auto& f : answer["data"]["records"])
      out.insert(f["name"].get<std::string>() + "|" + f["extendName"].get<std::string>() + "|" +
                 f["filePath"].get<std::string>());
    return out;
  };
  EXPECT_EQ(names("0"),
            (std::set<std::string>{"商标|png|/logo", "price|xlsx|/docs", "readme||/misc"}));
  // Type 1 lists the png alone, 2 the xlsx, and 5 the file without an extension, while 0 lists all
  // three. b's file never appears.
  EXPECT_EQ(names("1"), std::set<std::string>{"商标|png|/logo"});
  EXPECT_EQ(names("2"), std::set<std::string>{"price|xlsx|/docs"});
  EXPECT_EQ(names("5"), std::set<std::string>{"readme||/misc"});
  auto logo = list("1", a.token)["data"]["records"][0];
  // 2048 bytes are reported as size 2, that is, in KiB.
  EXPECT_EQ(logo["size"], 2);
  auto src = logo["src"].get<std::string>();
  EXPECT_EQ(client.Get(src.substr(src.find("/file/")).c_str())->status, 200);
  // A type outside the ones used above is refused.
  EXPECT_EQ(list("9", a.token)["code"], "invalid-param");

  // A plain member reads neither.
  auto db = server->db();
  auto conn = db->acquire();
  auto bUser =
      conn->queryOne("SELECT _id FROM user_account WHERE username = ?", {b.username})->text("_id");
  // b joins a's company as a plain member with one permission, and both lists then answer b with
  // 403.
  company::addMember(*conn, {a.companyId, bUser, "店员", "", {}, {"sales-manage"}}, 1);
  EXPECT_EQ(list("0", b.token)["code"], 403);
  EXPECT_EQ(fn("/system/menu/getMenuList", {}, b.token, a.companyId)["code"], 403);

  auto menus = fn("/system/menu/getMenuList", {}, a.token, a.companyId)["data"];
  std::vector<json> all;
  collectRoutes(menus, all);
  auto report = std::find_if(all.begin(), all.end(),
                             [](const json& m) { return m["path"] == "/sales/report/index"; });
  ASSERT_NE(report, all.end());
  // The report page is a type 2 entry under Sales, while the first top-level entry is type 1.
  EXPECT_EQ((*report)["type"], 2);
  EXPECT_EQ((*report)["parentId"], "Sales");
  EXPECT_EQ(menus[0]["type"], 1);
  // A menu detail gives the title without children. An unknown id answers with the not-found
  // message.
  auto detail = fn("/system/menu/getMenuDetail", {{"id", (*report)["id"]}}, a.token, a.companyId);
  EXPECT_EQ(detail["data"]["title"], "销售报表");
  EXPECT_FALSE(detail["data"].contains("children"));
  EXPECT_EQ(fn("/system/menu/getMenuDetail", {{"id", "nothing"}}, a.token, a.companyId)["message"],
            "菜单不存在");
}

TEST_F(CloudHttp, GoodsTakeOnlyOwnPicturesAndExportToAWorkbook) {
  auto a = registerCompany("13900000021", "午公司");
  auto b = registerCompany("13900000022", "未公司");
  auto upload = [&](const Account& who) {
    httplib::MultipartFormDataItems items = {
        {"cloudPath", "cloud-file/" + who.companyId + "/goods/1.png", "", ""},
        {"file", "PNGDATA", "1.png", "image/png"}};
    auto res = client.Post("/file", {{"token", who.token}}, items);
    EXPECT_EQ(res->status, 200);
    // The fileID is the address that goods images take.
    return json::parse(res->body)["fileID"].get<std::string>();
  };
  // a's own picture, and one from b's company.
  auto own = upload(a), foreign = upload(b);
  // Registration seeded the default warehouse, units and the status dictionary.
  auto warehouses = fn("stock/warehouse/list", {}, a.token, a.companyId)["data"];
  ASSERT_EQ(warehouses.size(), 1u);
  EXPECT_EQ(warehouses[0]["name"], "默认仓库");
  EXPECT_FALSE(fn("goods/units/listUnit", {}, a.token, a.companyId)["data"].empty());

  json goods = {
      {"name", "带图商品"}, {"unit", "个"}, {"sku_datas", {{{"unit", "个"}, {"price", 100}}}}};
  auto save = [&](const json& imgs) {
    goods["imgs"] = imgs;
    return fn("goods/index/saveGoods", {{"goodsId", ""}, {"data", goods}}, a.token, a.companyId);
  };
  // The refused images are b's picture, an outside address, and a's picture with a traversal
  // appended.
  for (const auto& bad : {foreign, std::string("http://evil.test/x.png"), own + "/../../x"})
    EXPECT_EQ(save({bad})["code"], "invalid-param") << bad;
  // a's own picture with an image-processing query is accepted, and the listing shows it without
  // the query.
  ASSERT_EQ(save({own + "?x-oss-process=image/resize,w_140"})["code"], 0);
  auto listed = fn("goods/index/listGoods", {{"pageNo", 1}}, a.token, a.companyId)["data"];
  ASSERT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["data"][0]["img"], own);
  // b's company sees none of a's goods.
  EXPECT_EQ(fn("goods/index/listGoods", {{"pageNo", 1}}, b.token, b.companyId)["data"]["total"], 0);

  // The export answer gives an address whose file is fetched like an upload.
  auto exported = fn("goods/index/exportGoods", {}, a.token, a.companyId)["data"];
  auto url = exported["fileUrl"].get<std::string>();
  auto file = client.Get(url.substr(url.find("/file/")).c_str());
  ASSERT_EQ(file->status, 200);
  EXPECT_EQ(file->body.substr(0, 2), "PK");  // a zip container, as xlsx files are
}

// With --dev the courier platform's grant page sends the browser straight back to the page it
// names, with the key, an access code and the state; it serves its layouts' templates; and it
// only ever redirects to a web page.
TEST_F(CloudHttp, TheCourierStandInSendsTheGrantBackAndServesItsTemplates) {
  // The redirect target is URL-encoded and already has a query, so appkey, accessCode and ext are
  // appended after it with &.
  auto grant = client.Get(
      "/dev/courier/grant?isvAppKey=000000&ext=5f3a&redirectUrl="
      "http%3A%2F%2Fshop.example%2Fpc2%2Findex.html%3Ffrom%3DcainiaoAuth");
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->status, 302);
  auto location = grant->get_header_value("Location");
  EXPECT_TRUE(location.starts_with(
      "http://shop.example/pc2/index.html?from=cainiaoAuth&appkey=000000&accessCode=ac-"))
      << location;
  EXPECT_TRUE(location.ends_with("&ext=5f3a")) << location;
  // A javascript: target and a target holding an encoded CR LF are both refused with 400.
  for (const char* target : {"/dev/courier/grant?redirectUrl=javascript%3Aalert(1)",
                             "/dev/courier/grant?redirectUrl=http%3A%2F%2Fx%0D%0ASet-Cookie%3A1"})
    EXPECT_EQ(client.Get(target)->status, 400) << target;
  // A layout's template is served as XML, and a path climbing out of the templates answers 404.
  auto layout = client.Get("/dev/courier/template/zhongtong-76130");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->status, 200);
  EXPECT_TRUE(layout->body.starts_with("<?xml"));
  EXPECT_EQ(client.Get("/dev/courier/template/../../etc/passwd")->status, 404);
  // The refuse route accepts none and refuses sometimes with 400.
  EXPECT_EQ(post("/dev/courier/refuse", {{"refuse", "sometimes"}})["__status"], 400);
  EXPECT_EQ(post("/dev/courier/refuse", {{"refuse", "none"}})["__status"], 200);
}

TEST_F(CloudHttp, CorsAllowsOnlyTheShellAndConfiguredOrigins) {
  struct Case {
    std::string origin;
    bool allowed;
  } cases[] = {
      {"app://localhost", true}, {"http://127.0.0.1:5173", true}, {"http://evil.test", false}};
  // Each origin is tried as a preflight and as a plain call. An allowed origin is echoed back in
  // Access-Control-Allow-Origin, any other gets an empty value, and the preflight allows the token
  // header.
  for (const auto& c : cases) {
    auto res = client.Options("/fn/pelor-app",
                              {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Headers").find("token"),
              std::string::npos);
    auto answer = client.Post("/fn/pelor-app", {{"Origin", c.origin}}, R"({"action":"x"})",
                              "application/json");
    EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
  }
}

TEST(CloudHttpStart, ASecondServerOnAnAddressInUseRefusesToStart) {
  Server first;
  fixture::TempDir otherData;
  // The second server gets its own data folder but the first server's listen address.
  std::string address = "127.0.0.1:" + std::to_string(first.port);
  // 2>&1 folds the error stream into what popen reads, so the whole output can be compared.
  std::string command = std::string(PELOR_CLOUD_EXE) + " --data " + otherData.path.string() +
                        " --listen " + address + " 2>&1";
  FILE* second = popen(command.c_str(), "r");
  ASSERT_TRUE(second);
  std::string output;
  char line[512];
  while (fgets(line, sizeof line, second)) output += line;
  int status = pclose(second);
  // The second server must exit with a non-zero status and print exactly one line naming the
  // address.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
  EXPECT_EQ(output, "pelor-cloud: address already in use: " + address + "\n");
  EXPECT_TRUE(httplib::Client("127.0.0.1", first.port).Get("/"));  // the first serves on
}

// Two servers on one database, as behind a load balancer: sign-ups and sign-ins spread over
// both, the same mobile sent to both at once, and every row exactly once afterwards.
TEST(CloudHttpTwoServers, ShareOneDatabaseWithoutLostOrDoubledRows) {
  fixture::TempDir data;
  Server first(kTestFlags, data.path);
  Server second(kTestFlags, data.path);
  constexpr int kClients = 12;
  std::vector<std::thread> clients;
  std::vector<json> infos(kClients);
  std::vector<json> duplicates(2 * kClients);
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      // Odd clients register on the first server and sign in on the second, and even clients do
      // the reverse.
      httplib::Client a("127.0.0.1", (i % 2 ? first : second).port);
      httplib::Client b("127.0.0.1", (i % 2 ? second : first).port);
      auto call = [](httplib::Client& to, const std::string& path, const json& body,
                     const std::string& token = "") {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("token", token);
        auto res = to.Post(path.c_str(), headers, body.dump(), "application/json");
        // Only a 200 answer is parsed; anything else yields null.
        return res && res->status == 200 ? json::parse(res->body)["data"] : json();
      };
      auto registration = [&](const std::string& mobile) {
        return json{{"action", "login/register"},
                    {"data",
                     {{"companyName", "双机" + mobile},
                      {"contact", "并发用户"},
                      {"mobile", mobile},
                      {"code", "480297"},
                      {"checked", true}}}};
      };
      // Own mobiles run from 13600001000 to 13600001011, one per client. The shared ones start
      // with 1350000 instead.
      auto mobile = "1360000" + std::to_string(1000 + i);
      auto reg = call(a, "/fn/pelor-app", registration(mobile));
      auto login = call(
          b, "/obj/uni-id-co/login",
          {{"params", json::array({{{"mobile", mobile}, {"password", reg["data"]["password"]}}})}});
      infos[i] = call(a, "/fn/pelor-app", {{"action", "user/getUserLoginInfo"}, {"data", {}}},
                      login.value("newToken", json::object()).value("token", ""));
      // The same new mobile on both servers at the same moment: one account, one refusal.
      auto shared = "1350000" + std::to_string(1000 + i);
      // Both servers get the same registration at once, one call from a helper thread, each
      // writing to its own slot of duplicates.
      std::thread other(
          [&] { duplicates[2 * i] = call(b, "/fn/pelor-app", registration(shared)); });
      duplicates[2 * i + 1] = call(a, "/fn/pelor-app", registration(shared));
      other.join();
    });
  for (auto& t : clients) t.join();
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(infos[i]["code"], 0) << infos[i].dump();
    EXPECT_EQ(infos[i]["data"]["companyInfo"]["name"], "双机1360000" + std::to_string(1000 + i));
    // Exactly one of each pair is accepted.
    int accepted = (duplicates[2 * i]["code"] == 0) + (duplicates[2 * i + 1]["code"] == 0);
    EXPECT_EQ(accepted, 1) << duplicates[2 * i].dump() << duplicates[2 * i + 1].dump();
  }
  auto db = first.db();
  auto conn = db->acquire();
  // Each table holds 24 rows: twelve own registrations and twelve accepted shared ones.
  for (const char* table : {"user_account", "company", "member"})
    EXPECT_EQ(conn->queryOne(std::string("SELECT COUNT(*) AS n FROM ") + table)->integer("n"),
              2 * kClients)
        << table;
}

TEST(CloudHttpStart, ADatabaseThatCannotBeReachedStopsTheStartWithOneLine) {
  fixture::TempDir data;
  // Port 1 on localhost with a two-second connect timeout makes the connection fail quickly.
  auto command = std::string(PELOR_CLOUD_EXE) + " --data " + data.path.string() +
                 " --listen 127.0.0.1:0 --database "
                 "'postgresql://nobody@127.0.0.1:1/none?connect_timeout=2' 2>&1";
  auto* out = popen(command.c_str(), "r");
  ASSERT_TRUE(out);
  std::string text;
  char buffer[512];
  while (auto n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  // The refusal is a single line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("cannot connect to PostgreSQL"), std::string::npos) << text;
}

// The database goes away under a running server: calls fail fast with a platform error and
// work again once it is back, with no restart.
TEST(CloudHttpStart, ALostDatabaseAnswersAPlatformErrorAndRecovers) {
  fixture::TempDir data;
  fixture::TestStore where(data.path);
  // Skipped when the test store has no PostgreSQL cluster.
  if (where.postgres.empty()) GTEST_SKIP() << "needs the PostgreSQL test cluster";
  Server server(kTestFlags, data.path);
  httplib::Client client("127.0.0.1", server.port);
  // Gives the status of an image captcha request, or 0 when no response arrives.
  auto captcha = [&] {
    auto res = client.Post("/obj/uni-captcha-co/getImageCaptcha",
                           R"({"params":[{"scene":"login-by-pwd"}],"clientInfo":{"deviceId":"d"}})",
                           "application/json");
    return res ? res->status : 0;
  };
  ASSERT_EQ(captcha(), 200);
  // An admin connection to the cluster, used to close and reopen the server's database.
  store::PostgresDatabase admin(where.cluster, 1);
  auto conn = admin.acquire();
  // Closing forbids new connections to the database and ends every existing one except this admin
  // connection, so the server's open connections die as well.
  auto closeDatabase = [&](bool closed) {
    conn->executeScript("ALTER DATABASE " + where.name + " ALLOW_CONNECTIONS " +
                        (closed ? "false" : "true"));
    conn->execute(
        "SELECT pg_terminate_backend(pid) AS x FROM pg_stat_activity WHERE datname = ? AND pid <> "
        "pg_backend_pid()",
        {where.name});
  };
  closeDatabase(true);
  // Three calls in a row each answer 503, and each within six seconds.
  for (int i = 0; i < 3; ++i) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(captcha(), 503);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
  }
  // Once connections are allowed again, the same server answers 200 without a restart.
  closeDatabase(false);
  EXPECT_EQ(captcha(), 200);
  EXPECT_EQ(server.stop(), 0);
}

TEST(CloudHttpStart, DemoDataIsSeededOnceAndThePageIsServed) {
  fixture::TempDir data;
  auto web = data.path / "web";
  std::filesystem::create_directories(web);
  std::ofstream(web / "index.html") << "<title>Vendalo</title>";
  // --demo seeds the demo companies, and the web folder holds the page to serve.
  std::vector<std::string> flags = {"--demo", "--web",        web.string(), "--pwhash-ops",
                                    "1",      "--pwhash-mem", "8192"};
  // Signs in with the demo password and maps each company name to the user's role in it.
  auto companiesOf = [](httplib::Client& client, const std::string& username) {
    auto login = client.Post(
        "/obj/uni-id-co/login",
        json{{"params", json::array({json{{"username", username}, {"password", "vendalo2026"}}})}}
            .dump(),
        "application/json");
    auto token = json::parse(login->body)["data"]["newToken"]["token"].get<std::string>();
    auto list =
        client.Post("/fn/pelor-app", {{"token", token}},
                    json{{"action", "user/getUserCompanys"}, {"data", json::object()}}.dump(),
                    "application/json");
    auto answer = json::parse(list->body);
    std::map<std::string, std::string> roles;
    for (const auto& c : answer["data"]["data"]) roles[c["name"]] = c["role"];
    return roles;
  };
  using Roles = std::map<std::string, std::string>;
  for (int start = 0; start < 2; ++start) {  // the second start finds the data already there
    Server server(flags, data.path);
    httplib::Client client("127.0.0.1", server.port);
    EXPECT_EQ((companiesOf(client, "demo")),
              (Roles{{"演示公司", "creator"}, {"演示分公司", "admin"}}));
    EXPECT_EQ((companiesOf(client, "demo-clerk")), (Roles{{"演示公司", "user"}}));
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<title>Vendalo</title>");
    EXPECT_EQ(client.Get("/nothing-here")->status, 404);
    // The first run stops with SIGINT and the second with SIGTERM; each must end with status 0.
    EXPECT_EQ(server.stop(start == 0 ? SIGINT : SIGTERM), 0);
  }
  // After both starts the data holds two companies, so the demo data was not seeded twice.
  auto db = fixture::TestStore(data.path).open();
  EXPECT_EQ(db->acquire()->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 2);
}

}  // namespace
