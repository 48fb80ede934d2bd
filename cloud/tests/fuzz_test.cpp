// Throws a table of hostile request shapes at every registered action and object method of
// the real server (built with the sanitizers in CI) and checks that it neither falls nor
// fails: no crash, no sanitizer report, no 5xx, and no write from a refused call.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "app/tables.h"
#include "running_server.h"

namespace {

using nlohmann::json;
using namespace pelor;
using namespace std::string_literals;  // "\0" inside a literal stays part of the text

// Tables a refused call may legitimately write: counted failures, spent captchas, SMS sends
// and code tries are records of the refusal itself.
const std::set<std::string> kRefusalRecords = {"login_failure", "captcha", "sms_send", "sms_code"};

// Field names the handlers read, and a few they do not.
const std::vector<std::string> kFields = {
    "username", "password", "oldPassword", "mobile",    "email",      "captcha",   "code",
    "scene",    "sceneId",  "type",        "value",     "data",       "companyId", "companyName",
    "contact",  "checked",  "setDefault",  "nickname",  "avatar",     "_id",       "name",
    "page",     "pageSize", "ids",         "__proto__", "constructor"};
const std::vector<std::string> kTypes = {"password", "reset-password", "account", "nickname",
                                         "avatar",   "mobile",         "username"};

std::string nested(const std::string& open, const std::string& close, int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// Values that are wrong in type, size, encoding or meaning; all valid JSON.
std::vector<json> hostileValues() {
  std::vector<json> values = {nullptr,
                              true,
                              false,
                              0,
                              -1,
                              9223372036854775807LL,
                              -9223372036854775807LL - 1,
                              18446744073709551615ULL,
                              1e308,
                              -0.5,
                              "",
                              " ",
                              "x",
                              std::string(300'000, 'a'),
                              std::string("a\0b", 3),
                              "ab\u202Ecd\u2066",
                              "\u0000",
                              "../../../etc/passwd",
                              "..\\..\\vendalo.db",
                              "%2e%2e%2f",
                              "' OR 1=1 --",
                              "\"; DROP TABLE user; --",
                              "13800000000",
                              "demo",
                              "pclogin",
                              "creator",
                              "Abc123",
                              "0x7fffffff",
                              "NaN",
                              std::string(2000, '9'),
                              json::array(),
                              json::object(),
                              json::array({1, "a", nullptr}),
                              json{{"$gt", ""}},
                              json(std::vector<int>(5000, 7)),
                              json::parse(nested("[", "]", 200)),
                              json::parse(nested("{\"a\":", "}", 200).replace(200 * 5, 0, "0"))};
  std::string manyChars;
  for (int i = 0; i < 20'000; ++i) manyChars += "设";
  values.push_back(manyChars);
  return values;
}

struct Answer {
  int status = 0;  // 0: no answer
  json body;
  bool refused() const {
    if (status != 200) return true;
    const auto& data = body.contains("data") ? body["data"] : body;
    auto code = data.contains("code") ? data["code"] : data.value("errCode", json(0));
    return !(code == 0 || code.is_null()) || body.value("success", true) == false;
  }
};

class Fuzz : public ::testing::Test {
 protected:
  fixture::TempDir logDir;
  std::filesystem::path errorLog = logDir.path / "server-stderr.log";
  std::unique_ptr<fixture::Server> server;
  std::unique_ptr<store::Database> db;
  std::string token, companyId;
  int payloads = 0;
  std::vector<std::string> faults;

  void TearDown() override {
    ASSERT_TRUE(server->running()) << "the server fell";
    EXPECT_EQ(server->stop(), 0);
    std::ifstream in(errorLog);
    std::stringstream log;
    log << in.rdbuf();
    for (const char* report : {"Sanitizer", "runtime error", "[error]"})
      EXPECT_EQ(log.str().find(report), std::string::npos) << log.str().substr(0, 4000);
  }

  void SetUp() override {
    auto flags = fixture::kTestFlags;
    flags.push_back("--demo");
    server = std::make_unique<fixture::Server>(flags, std::nullopt, errorLog);
    db = server->db();
    signIn();
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", server->port);
    c.set_read_timeout(30, 0);
    return c;
  }

  Answer post(const std::string& path, const std::string& body, const std::string& as = "") {
    httplib::Headers headers;
    if (!as.empty()) headers.emplace("token", as);
    auto res = client().Post(path.c_str(), headers, body, "application/json");
    Answer answer;
    if (!res) return answer;
    answer.status = res->status;
    answer.body = json::parse(res->body, nullptr, false);
    return answer;
  }

  // A token for the demo owner through the QR sign-in the --dev phone stand-in confirms: it
  // records no failures, so it keeps working however many sign-ins the payloads failed.
  void signIn() {
    auto fn = [&](const std::string& action, json data) {
      return post("/fn/pelor-app", json{{"action", action}, {"data", data}}.dump()).body["data"];
    };
    auto sceneId = fn("login/createWxAppLoginQrCode", json::object())["data"]["sceneId"];
    ASSERT_TRUE(sceneId.is_string());
    post("/dev/scene/" + sceneId.get<std::string>(),
         json{{"state", 9}, {"username", "demo"}}.dump());
    auto signedIn =
        fn("login/checkScanWxAppQrCode", {{"scene", "pclogin"}, {"sceneId", sceneId}})["data"];
    ASSERT_TRUE(signedIn["token"].is_string()) << signedIn.dump();
    token = signedIn["token"];
    auto info =
        post("/fn/pelor-app",
             json{{"action", "user/getUserLoginInfo"}, {"data", json::object()}}.dump(), token);
    companyId = info.body["data"]["data"]["companyInfo"]["_id"];
  }

  std::map<std::string, int64_t> rowCounts() {
    std::map<std::string, int64_t> counts;
    auto conn = db->acquire();
    for (const auto& row :
         conn->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                     "'sqlite_%'")) {
      auto name = row.text("name");
      if (kRefusalRecords.count(name)) continue;
      counts[name] = conn->queryOne("SELECT COUNT(*) AS n FROM \"" + name + "\"")->integer("n");
    }
    return counts;
  }

  // Sends one payload and checks the rules; `what` names it in a fault.
  void check(const std::string& what, const std::string& path, const std::string& body,
             const std::string& as) {
    ++payloads;
    auto before = rowCounts();
    auto answer = post(path, body, as);
    if (answer.status == 0 || answer.status >= 500) {
      faults.push_back(what + ": status " + std::to_string(answer.status));
      if (!server->running()) throw std::runtime_error("the server fell at " + what);
      return;
    }
    if (answer.refused() && rowCounts() != before)
      faults.push_back(what + ": a refused call wrote (" + answer.body.dump().substr(0, 200) + ")");
    // A payload may end the session it came with (log-out); the next one needs a fresh one.
    if (!as.empty() && answer.body.dump().find("uni-id-check-token-failed") != std::string::npos)
      signIn();
  }
};

TEST_F(Fuzz, EveryActionAndMethodSurvivesHostileShapes) {
  auto tables = buildTables();
  auto values = hostileValues();
  struct Target {
    std::string name, path;
    bool isFunction;
    bool needsToken;
  };
  std::vector<Target> targets;
  for (const auto& [function, table] : tables.functions)
    for (const auto& action : table.names())
      targets.push_back({function + " " + action, "/fn/" + function, true,
                         table.find(action)->rule.access != actions::Access::Public});
  for (const auto& [object, table] : tables.objects)
    for (const auto& method : table.names())
      targets.push_back({object + "." + method, "/obj/" + object + "/" + method, false,
                         table.find(method)->rule.access != actions::Access::Public});
  ASSERT_GT(targets.size(), 10u);

  for (const auto& t : targets) {
    auto action = t.name.substr(t.name.find_first_of(" .") + 1);
    auto envelope = [&](const json& data, const json& company, const json& clientInfo) {
      json body = t.isFunction ? json{{"action", action}, {"data", data}, {"companyId", company}}
                               : json{{"params", json::array({data})}};
      body["clientInfo"] = clientInfo;
      return body.dump();
    };
    auto send = [&](const std::string& what, const std::string& body) {
      // Public actions anonymously and signed in; the others signed in (a refusal at the
      // token check would test nothing past it).
      check(t.name + " " + what, t.path, body, t.needsToken ? token : "");
      if (!t.needsToken) check(t.name + " " + what + " signed in", t.path, body, token);
    };
    json device = {{"deviceId", "fuzz"}};
    for (std::size_t v = 0; v < values.size(); ++v) {
      auto tag = "value " + std::to_string(v);
      send("data=" + tag, envelope(values[v], companyId, device));
      send("companyId=" + tag, envelope(json::object(), values[v], device));
      send("clientInfo=" + tag, envelope(json::object(), companyId, values[v]));
      send("deviceId=" + tag, envelope(json::object(), companyId, {{"deviceId", values[v]}}));
      for (const auto& field : kFields)
        send(field + "=" + tag,
             envelope({{field, values[v]}, {"data", {{field, values[v]}}}}, companyId, device));
    }
    for (const auto& type : kTypes)
      for (std::size_t v = 0; v < values.size(); v += 3)
        for (const auto& field : kFields)
          send("type " + type + " " + field,
               envelope({{"type", type}, {"data", {{field, values[v]}}}}, companyId, device));
  }
  std::cout << "fuzz payloads: " << payloads << std::endl;
  RecordProperty("payloads", payloads);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

// Sends raw bytes on a new connection; answers the status of the reply, 0 when the server
// closed without one (which is right for a body that never arrives).
int rawExchange(int port, const std::string& bytes, bool closeAfter) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  for (std::size_t sent = 0; sent < bytes.size();) {
    auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may refuse before reading everything
    sent += static_cast<std::size_t>(n);
  }
  if (closeAfter) shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[4096];
  while (reply.find("\r\n") == std::string::npos) {
    auto n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

std::string request(const std::string& path, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         headers + "\r\n" + body;
}

std::string chunked(const std::string& body, std::size_t piece) {
  std::ostringstream out;
  for (std::size_t i = 0; i < body.size(); i += piece) {
    auto part = body.substr(i, piece);
    out << std::hex << part.size() << "\r\n" << part << "\r\n";
  }
  out << "0\r\n\r\n";
  return out.str();
}

TEST_F(Fuzz, MalformedBodiesTransfersAndPathsAreRefusedCleanly) {
  const std::string call = R"({"action":"user/getUserInfo","data":{}})";
  const std::string deep =
      R"({"action":"user/getUserInfo","data":)" + nested("[", "]", 100'000) + "}";
  const std::string deepParams = R"({"params":[)" + nested("{\"a\":[", "]}", 30'000) + "]}";
  const std::vector<std::string> paths = {"/fn/pelor-app", "/obj/uni-id-co/login",
                                          "/obj/uni-captcha-co/getImageCaptcha",
                                          "/obj/uni-stat-receiver/report"};
  // Bodies that are not a well-formed call at all.
  const std::vector<std::string> bodies = {
      "",
      "{",
      "}",
      "[]",
      "null",
      "0",
      "\"x\"",
      "{\"action\":",
      R"({"action":5})",
      R"({"action":"","data":{}})",
      R"({"action":"x","data":"s"})",
      R"({"params":{}})",
      R"({"params":[1]})",
      R"({"params":"x"})",
      R"({"action":"user/getUserInfo","data":{},"companyId":{}})",
      "{\"action\":\"login\",\"data\":{\"username\":\"\xC0\xAF\xFF\"}}",  // not UTF-8
      "{\"params\":[{\"username\":\"\xED\xA0\x80\"}]}",
      R"({"params":[{"username":"\ud800"}]})",
      std::string(1, '\0'),
      "{\"a\":1}\0garbage",
      deep,
      deepParams,
      R"({"action":"user/getUserInfo","data":{},"data":[]})",
      "{\"action\":\"" + std::string(100'000, 'a') + "\"}",
  };
  for (const auto& path : paths)
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      check(path + " body " + std::to_string(b), path, bodies[b], "");
      check(path + " body " + std::to_string(b) + " signed in", path, bodies[b], token);
    }

  // Transfers: chunked in small and odd pieces, lengths that lie, bodies that stop early.
  struct Transfer {
    std::string what;
    std::string bytes;
    bool answerExpected;
  } transfers[] = {
      {"chunked", request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", chunked(call, 3)),
       true},
      {"chunked deep",
       request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", chunked(deep, 4096)), true},
      {"chunked huge size",
       request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFF\r\nabc"), false},
      {"chunked bad size",
       request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n"), true},
      {"chunked no end", request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n"),
       false},
      {"length over body", request("/fn/pelor-app", "Content-Length: 1000\r\n", call), false},
      {"length under body", request("/fn/pelor-app", "Content-Length: 5\r\n", call), true},
      {"length negative", request("/fn/pelor-app", "Content-Length: -1\r\n", call), true},
      {"length huge", request("/fn/pelor-app", "Content-Length: 99999999999999999999\r\n", call),
       true},
      {"two lengths", request("/fn/pelor-app", "Content-Length: 3\r\nContent-Length: 40\r\n", call),
       true},
      {"headers cut", "POST /fn/pelor-app HTTP/1.1\r\nHost: x\r\nContent-Le", false},
      {"header line huge",
       request("/fn/pelor-app", "X-A: " + std::string(200'000, 'a') + "\r\n", call), true},
      {"many headers",
       request(
           "/fn/pelor-app",
           [] {
             std::string h;
             for (int i = 0; i < 5000; ++i) h += "X-" + std::to_string(i) + ": 1\r\n";
             return h;
           }(),
           call),
       true},
      {"bad request line", "GARBAGE\r\n\r\n", true},
      {"bad version", "POST /fn/pelor-app HTTP/9.9\r\n\r\n", true},
      {"token header huge",
       request("/fn/pelor-app",
               "token: " + std::string(100'000, 't') +
                   "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n",
               call),
       true},
  };
  for (const auto& t : transfers) {
    ++payloads;
    auto before = rowCounts();
    auto status = rawExchange(server->port, t.bytes, true);
    if (status >= 500 || status < 0 || (t.answerExpected && status == 0))
      faults.push_back("transfer " + t.what + ": status " + std::to_string(status));
    if (rowCounts() != before) faults.push_back("transfer " + t.what + " wrote");
    ASSERT_TRUE(server->running()) << "the server fell at transfer " << t.what;
  }

  // Paths: every route family with traversal, encoding and size tricks.
  const std::vector<std::string> getPaths = {"/file/..%2F..%2Fvendalo.db",
                                             "/file/../vendalo.db",
                                             "/file/%2e%2e/%2e%2e/vendalo.db",
                                             "/file/upload-tmp/x",
                                             "/file/%00",
                                             "/file/a%00b",
                                             "/file/" + std::string(5000, 'a'),
                                             "/file/" + nested("a/", "", 2000),
                                             "/file/%C0%AF",
                                             "/file/%FF%FE",
                                             "/fn/../file/x",
                                             "/obj/uni-id-co/..%2F..%2Ffile",
                                             "/%2e%2e/%2e%2e/etc/passwd",
                                             "/index.html/../../etc/passwd",
                                             "/" + std::string(20'000, 'x')};
  for (const auto& path : getPaths) {
    ++payloads;
    auto res = client().Get(path.c_str());
    if (!res || res->status >= 500 || res->status == 200)
      faults.push_back("GET " + path.substr(0, 80) + ": " +
                       (res ? std::to_string(res->status) : "no answer"));
  }
  const std::vector<std::string> postPaths = {"/fn/%2e%2e",
                                              "/fn/pelor-app/extra",
                                              "/obj/uni-id-co",
                                              "/obj/uni-id-co/login/x",
                                              "/obj/uni-id-co/%00",
                                              "/obj/" + std::string(5000, 'o') + "/m",
                                              "/fn/" + std::string(5000, 'f')};
  for (const auto& path : postPaths) check("POST " + path.substr(0, 80), path, call, token);

  // Uploads: the cloud path is the request's own path inside the storage.
  const std::vector<std::string> cloudPaths = {
      "../x.png",
      "a/./b.png",
      "%2e%2e/x.png",
      "a\\b.png",
      "/",
      "",
      std::string(600, 'p'),
      "cloud-file/" + companyId + "/goods/" + std::string(300, 'n') + ".png",
      "cloud-file/" + companyId + "/goods/\xFF.png",
      "cloud-file/" + companyId + "/goods/a\0.png"s,
      "cloud-file/" + companyId + "/../../x.png",
      "cloud-file/other/goods/a.png",
      nested("d/", "", 300)};
  for (const auto& cloudPath : cloudPaths) {
    ++payloads;
    httplib::MultipartFormDataItems items = {{"cloudPath", cloudPath, "", ""},
                                             {"file", "DATA", "a.png", "image/png"}};
    auto res = client().Post("/file", {{"token", token}}, items);
    if (!res || res->status >= 500 || res->status == 200)
      faults.push_back("upload " + cloudPath.substr(0, 80) + ": " +
                       (res ? std::to_string(res->status) : "no answer"));
  }
  // The same upload into the caller's own company folder is legal: the refusals above are
  // about the paths, not about uploading.
  httplib::MultipartFormDataItems legal = {
      {"cloudPath", "cloud-file/" + companyId + "/goods/a.png", "", ""},
      {"file", "DATA", "a.png", "image/png"}};
  auto stored = client().Post("/file", {{"token", token}}, legal);
  EXPECT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "no answer");

  std::cout << "fuzz payloads (bodies, transfers, paths): " << payloads << std::endl;
  RecordProperty("payloads", payloads);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

}  // namespace
