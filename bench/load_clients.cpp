// Clients for the back end's hostile and busy benchmarks (bench/hostile.sh):
//   pelor-bench-load mixed --port P [--pid PID] [--clients 64] [--seconds 60] [--sms-code C]
//                          [--pause-ms 20]
//     keep-alive clients of a busy company: a quarter sign in and register (both hash a
//     password), the rest call sign-in info, routes and SMS sends; prints per call the count,
//     HTTP 5xx, other failures and p50/p99, and the server's peak RSS when PID is given.
//   pelor-bench-load slow-headers --port P [--clients 256] [--seconds 30] [--from ADDRESS]
//     connections that trickle a request header a byte at a time (one every 200 ms) and never
//     finish it; each one the server drops is opened again at the next step. Prints how many the
//     server held at the end, how many were opened, dropped and answered 503, and how long it let
//     them live.
//   pelor-bench-load slow-bodies --port P [--clients 260] [--seconds 30] [--from ADDRESS]
//                                [--token T]
//     connections that send a whole header announcing a 1,000-byte call, with the token when
//     given, and then no body; each one the server drops or refuses is opened again a second
//     later, as the idle ones are. Prints the same as slow-headers.
//   pelor-bench-load idle --port P [--from 127.0.0.2] [--clients 1100] [--seconds 30]
//                         [--every S] [--token T]
//     keep-alive connections from one address that make one call and then wait, or call again
//     every S seconds; each one the server closes or refuses is opened again a second later.
//     The call is the anonymous no-op, or with a token sign-in info. Prints how many the
//     server held at the end and how many it refused or closed.
//   pelor-bench-load uploads --port P [--clients 25] [--mb 20] [--sms-code C]
//     registers a new company and uploads that many files of that size into its folder, one
//     after another as fast as they are answered; prints how many were stored, how many refused
//     and why, and how long they took.
//   pelor-bench-load slow-readers --port P --path /file/... [--clients 200] [--seconds 30]
//     [--pid PID]
//     connections that ask for a file and read 4 KB of it a second; prints what they read and
//     the server's resident memory, sampled every 100 ms (highest) and its peak.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loopback_socket.h"
#include "tally.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Args {
  std::string mode;
  int port = 0;
  long pid = 0;
  int clients = 0;
  int seconds = 0;
  int pauseMs = 20;  // between the calls of a client that does not hash
  std::string smsCode = "480297";
  std::string from;  // the source address of the hostile connections ("" the system's choice)
  std::string path;  // the file the slow readers ask for
  int every = 0;     // seconds between an idle connection's calls (0: one call only)
  std::string token;
  int mb = 20;  // of each upload
};

Args parse(int argc, char** argv) {
  Args args;
  if (argc > 1) args.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--port") args.port = std::stoi(value);
    if (key == "--pid") args.pid = std::stol(value);
    if (key == "--clients") args.clients = std::stoi(value);
    if (key == "--seconds") args.seconds = std::stoi(value);
    if (key == "--sms-code") args.smsCode = value;
    if (key == "--pause-ms") args.pauseMs = std::stoi(value);
    if (key == "--from") args.from = value;
    if (key == "--path") args.path = value;
    if (key == "--every") args.every = std::stoi(value);
    if (key == "--token") args.token = value;
    if (key == "--mb") args.mb = std::stoi(value);
  }
  return args;
}

// ---- mixed load ----

// A business answer of code 0 (functions) or errCode 0 (objects).
bool succeeded(const std::string& body) {
  auto answer = json::parse(body, nullptr, false);
  if (!answer.is_object() || answer.value("success", true) == false) return false;
  const auto& data = answer.contains("data") ? answer["data"] : answer;
  auto code = data.contains("code") ? data["code"] : data.value("errCode", json(0));
  return code == 0 || code.is_null();
}

struct Call {
  std::string name, path, body;
  bool signedIn;
};

// The answer to a JSON call; null when none came.
json postJson(httplib::Client& http, const std::string& path, const json& body,
              const std::string& token = "") {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("token", token);
  auto res = http.Post(path, headers, body.dump(), "application/json");
  return res ? json::parse(res->body, nullptr, false) : json();
}

// The token of a sign-in with these credentials, "" when refused.
std::string signedInToken(httplib::Client& http, const json& credentials) {
  auto login = postJson(http, "/obj/uni-id-co/login",
                        {{"params", {credentials}}, {"clientInfo", {{"deviceId", "bench"}}}});
  if (!login.is_object()) return "";
  auto token = login.value(json::json_pointer("/data/newToken/token"), std::string());
  if (token.empty()) std::cerr << "sign-in failed: " << login.dump() << std::endl;
  return token;
}

// The company the account works in.
std::string companyOf(httplib::Client& http, const std::string& token) {
  auto info =
      postJson(http, "/fn/pelor-app", {{"action", "user/getUserLoginInfo"}, {"data", {}}}, token);
  return info.is_object() ? info.value(json::json_pointer("/data/data/companyInfo/_id"), "") : "";
}

class Mixed {
 public:
  explicit Mixed(const Args& args) : args_(args) {}

  int run() {
    if (!signIn()) return 1;
    std::vector<std::thread> threads;
    std::vector<std::map<std::string, Tally>> tallies(static_cast<std::size_t>(args_.clients));
    auto until = Clock::now() + std::chrono::seconds(args_.seconds);
    for (int c = 0; c < args_.clients; ++c)
      threads.emplace_back([&, c] { client(c, until, tallies[static_cast<std::size_t>(c)]); });
    for (auto& t : threads) t.join();
    report(tallies);
    return 0;
  }

 private:
  bool signIn() {
    httplib::Client http("127.0.0.1", args_.port);
    token_ = signedInToken(http, {{"username", "demo"}, {"password", "vendalo2026"}});
    if (token_.empty()) return false;
    companyId_ = companyOf(http, token_);
    return true;
  }

  // The calls of one round of client `c`; `round` makes mobiles and names unique. One client
  // in four signs in and registers (both hash a password), the others make the calls that do
  // not hash, so hashing runs all the time while those are measured.
  std::vector<Call> round(int c, long round) const {
    auto mobile = [&](int kind) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "1%d%02d%07ld", kind, c % 100, round % 10000000);
      return std::string(digits);
    };
    auto fn = [&](const std::string& action, const json& data) {
      return json{{"action", action}, {"data", data}, {"companyId", companyId_}}.dump();
    };
    auto device = json{{"deviceId", "bench-" + std::to_string(c)}};
    if (c % 4 == 0) {
      Call signIn{"sign-in", "/obj/uni-id-co/login",
                  json{{"params", {{{"username", "demo"}, {"password", "vendalo2026"}}}},
                       {"clientInfo", device}}
                      .dump(),
                  false};
      // Registration seeds a whole company: one round in four.
      if (round % 4) return {signIn};
      return {signIn,
              {"registration", "/fn/pelor-app",
               fn("login/register", {{"companyName", "压测公司" + std::to_string(round)},
                                     {"contact", "压测员"},
                                     {"mobile", mobile(9)},
                                     {"checked", true},
                                     {"code", args_.smsCode}}),
               false}};
    }
    std::string info = fn("user/getUserLoginInfo", json::object());
    std::string routes = fn("user/getUserRoutes", json::object());
    return {{"sign-in info", "/fn/pelor-app", info, true},
            {"routes", "/fn/pelor-app", routes, true},
            {"sign-in info", "/fn/pelor-app", info, true},
            {"routes", "/fn/pelor-app", routes, true},
            {"sms", "/obj/uni-id-co/sendSmsCode",
             json{{"params", {{{"mobile", mobile(8)}, {"scene", "login-by-sms"}}}},
                  {"clientInfo", device}}
                 .dump(),
             false}};
  }

  void client(int c, Clock::time_point until, std::map<std::string, Tally>& tallies) {
    httplib::Client http("127.0.0.1", args_.port);
    http.set_keep_alive(true);
    // A request goes out as two writes (header, body): with Nagle's algorithm the body waits
    // for the server's delayed ACK of the header, ~40 ms that are the client's, not the server's.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(30, 0);
    // The clients that hash go as fast as they are answered; the others at a busy user's pace,
    // so that their latency is the server's, not their own queue's.
    auto pause = c % 4 ? std::chrono::milliseconds(args_.pauseMs) : 0ms;
    auto next = Clock::now();
    for (long r = 0; Clock::now() < until; ++r)
      for (const auto& call : round(c, r)) {
        std::this_thread::sleep_until(next);
        next = std::max(next + pause, Clock::now());
        if (Clock::now() >= until) break;
        httplib::Headers headers;
        if (call.signedIn) headers.emplace("token", token_);
        auto started = Clock::now();
        auto res = http.Post(call.path, headers, call.body, "application/json");
        auto& tally = tallies[call.name];
        tally.ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (!res)
          ++tally.lost;
        else if (res->status >= 500)
          ++tally.status5xx;
        else if (res->status != 200)
          ++tally.otherStatus;
        else if (succeeded(res->body))
          ++tally.ok;
        else
          ++tally.refused;
      }
  }

  void report(const std::vector<std::map<std::string, Tally>>& tallies) {
    std::map<std::string, Tally> byCall;
    Tally light, all;
    for (const auto& perClient : tallies)
      for (const auto& [name, tally] : perClient) {
        byCall[name].add(tally);
        all.add(tally);
        if (name != "sign-in" && name != "registration") light.add(tally);
      }
    std::printf(
        "%d clients for %d s (those that do not hash: a call every %d ms); latencies in "
        "ms; 'refused' are business answers\n",
        args_.clients, args_.seconds, args_.pauseMs);
    std::printf("%-24s %8s %8s %8s %6s %6s %6s %8s %8s\n", "call", "calls", "ok", "refused", "5xx",
                "other", "lost", "p50", "p99");
    auto line = [](const std::string& name, Tally& t) {
      std::printf("%-24s %8zu %8ld %8ld %6ld %6ld %6ld %8.2f %8.2f\n", name.c_str(), t.ms.size(),
                  t.ok, t.refused, t.status5xx, t.otherStatus, t.lost, t.percentile(0.5),
                  t.percentile(0.99));
    };
    for (auto& [name, tally] : byCall) line(name, tally);
    line("non-hashing calls", light);
    line("all calls", all);
    if (args_.pid) {
      std::ifstream status("/proc/" + std::to_string(args_.pid) + "/status");
      for (std::string row; std::getline(status, row);)
        if (row.starts_with("VmHWM")) std::printf("server peak RSS: %s\n", row.substr(6).c_str());
    }
  }

  const Args& args_;
  std::string token_, companyId_;
};

// ---- slow headers and slow bodies ----

// A non-blocking connection to the server (it completes in the poll loop).
int openTo(int port, const char* from = nullptr, int receiveBuffer = 0) {
  return pelor::fixture::connectLoopback(port, from, receiveBuffer, SOCK_STREAM | SOCK_NONBLOCK).fd;
}

// Connections that send `head` `perTick` bytes every 200 ms and then, when `filler` is set,
// that byte every 200 ms for ever; each one the server drops or answers is opened again after
// `reopenAfter` (at the next step when 0).
int slowSenders(const Args& args, const char* kind, const std::string& head, std::size_t perTick,
                char filler, Clock::duration reopenAfter) {
  const char* from = args.from.empty() ? nullptr : args.from.c_str();
  struct Sender {
    int fd = -1;
    std::size_t sent = 0;
    Clock::time_point since{};  // opened, or to be opened again
  };
  std::vector<Sender> senders(static_cast<std::size_t>(args.clients));
  long opened = 0, dropped = 0, refused = 0, heads = 0;
  std::vector<double> lived;
  auto until = Clock::now() + std::chrono::seconds(args.seconds);
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    for (auto& s : senders) {
      if (s.fd < 0 && now >= s.since) {
        s = {openTo(args.port, from), 0, now};
        ++opened;
      }
      if (s.fd < 0) continue;
      char sink[512];
      auto got = recv(s.fd, sink, sizeof sink, MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == ENOTCONN)) {  // open, or not yet
        auto piece = s.sent < head.size() ? head.substr(s.sent, perTick)
                                          : std::string(filler ? 1 : 0, filler);
        auto n =
            piece.empty() ? 0 : send(s.fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          heads += s.sent < head.size() && s.sent + static_cast<std::size_t>(n) >= head.size();
          s.sent += static_cast<std::size_t>(n);
        }
        if (n >= 0 || errno == EAGAIN || errno == ENOTCONN) continue;
      }
      refused += got > 0 && std::string_view(sink, static_cast<std::size_t>(got)).find(" 503 ") !=
                                std::string_view::npos;
      lived.push_back(std::chrono::duration<double>(now - s.since).count());
      ++dropped;
      close(s.fd);
      s = {-1, 0, now + reopenAfter};
    }
    std::this_thread::sleep_for(200ms);
  }
  long held = 0;
  for (auto& s : senders) {
    if (s.fd < 0) continue;
    char probe;
    held += recv(s.fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
    close(s.fd);
  }
  std::sort(lived.begin(), lived.end());
  // The same fields at the same places as the idle connections' line.
  std::printf(
      "%s connections from %s: %d wanted, %ld held open at the end, %ld opened, %ld heads, "
      "%ld closed by the server, %ld answered 503; they lived %.1f s (median), %.1f s "
      "(longest)\n",
      kind, from ? from : "127.0.0.1", args.clients, held, opened, heads, dropped, refused,
      lived.empty() ? 0 : lived[lived.size() / 2], lived.empty() ? 0 : lived.back());
  return 0;
}

int slowHeaders(const Args& args) {
  return slowSenders(args, "slow-header",
                     "POST /fn/pelor-app HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ", 1, 'x', {});
}

// A whole header that announces a body, then not a byte of it.
int slowBodies(const Args& args) {
  const std::string head =
      "POST /fn/pelor-app HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
      (args.token.empty() ? "" : "token: " + args.token + "\r\n") + "Content-Length: 1000\r\n\r\n";
  return slowSenders(args, "slow-body", head, head.size(), 0, 1s);
}

// ---- idle connections ----

// One HTTP request of `path` with a JSON body, and the token when there is one.
std::string rawPost(const std::string& path, const std::string& body, const std::string& token) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         (token.empty() ? "" : "token: " + token + "\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int idle(const Args& args) {
  const std::string call =
      args.token.empty()
          ? rawPost("/obj/uni-stat-receiver/report", R"({"params":[{}]})", "")
          : rawPost("/fn/pelor-app", R"({"action":"user/getUserLoginInfo","data":{}})", args.token);
  // A connection the server closed is opened again a second later, as a client would.
  struct Idle {
    int fd = -1;
    bool asked = false, answered = false;
    Clock::time_point reopen{}, nextCall{};
  };
  std::vector<Idle> conns(static_cast<std::size_t>(args.clients));
  long opened = 0, closed = 0, refused = 0, calls = 0;
  auto until = Clock::now() + std::chrono::seconds(args.seconds);
  while (Clock::now() < until) {
    auto now = Clock::now();
    for (auto& c : conns) {
      if (c.fd < 0) {
        if (now < c.reopen) continue;
        c.fd = openTo(args.port, args.from.c_str());
        ++opened;
      }
      if (args.every && c.answered && now >= c.nextCall) c.asked = c.answered = false;
      if (!c.asked) {
        auto n = send(c.fd, call.data(), call.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(call.size())) {
          c.asked = true;
          c.nextCall = now + std::chrono::seconds(args.every);
          ++calls;
        }
        if (n >= 0 || errno == EAGAIN || errno == ENOTCONN) continue;
      } else {
        char sink[4096];
        auto n = recv(c.fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) {
          if (!c.answered && std::string_view(sink, static_cast<std::size_t>(n)).find(" 503 ") !=
                                 std::string_view::npos)
            ++refused;
          c.answered = true;
          continue;
        }
        if (n < 0 && errno == EAGAIN) continue;
      }
      ++closed;
      close(c.fd);
      c = {-1, false, false, now + 1s, {}};
    }
    std::this_thread::sleep_for(100ms);
  }
  long held = 0;
  for (auto& c : conns) {
    if (c.fd < 0) continue;
    char probe;
    auto n = recv(c.fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
    held += c.answered && n < 0 && errno == EAGAIN;
    close(c.fd);
  }
  std::printf(
      "idle connections from %s: %d wanted, %ld held open at the end, %ld opened, %ld calls, "
      "%ld closed by the server, %ld answered 503\n",
      args.from.c_str(), args.clients, held, opened, calls, closed, refused);
  return 0;
}

// ---- slow readers ----

long residentKb(long pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string row; std::getline(status, row);)
    if (row.starts_with(field)) return std::stol(row.substr(std::strlen(field) + 1));
  return 0;
}

int slowReaders(const Args& args) {
  const std::string get = "GET " + args.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<int> fds;
  for (int i = 0; i < args.clients; ++i) fds.push_back(openTo(args.port, nullptr, 4096));
  std::vector<bool> asked(fds.size(), false);
  long read = 0, cut = 0, highest = 0;
  auto until = Clock::now() + std::chrono::seconds(args.seconds);
  auto nextRead = Clock::now();
  while (Clock::now() < until) {
    std::this_thread::sleep_for(100ms);
    if (args.pid) highest = std::max(highest, residentKb(args.pid, "VmRSS:"));
    bool reading = Clock::now() >= nextRead;
    if (reading) nextRead += 1s;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i] < 0) continue;
      if (!asked[i]) {
        asked[i] = send(fds[i], get.data(), get.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                   static_cast<ssize_t>(get.size());
        continue;
      }
      if (!reading) continue;
      char piece[4096];
      auto n = recv(fds[i], piece, sizeof piece, MSG_DONTWAIT);
      if (n > 0) read += n;
      if (n == 0 || (n < 0 && errno != EAGAIN)) {
        ++cut;
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  std::printf("%d slow readers of %s for %d s: %.1f MB read, %ld ended by the server\n",
              args.clients, args.path.c_str(), args.seconds, read / 1e6, cut);
  if (args.pid)
    std::printf("server resident memory: highest %.0f MB while they read, peak %.0f MB\n",
                highest / 1024.0, residentKb(args.pid, "VmHWM:") / 1024.0);
  return 0;
}

// ---- uploads ----

int uploads(const Args& args) {
  httplib::Client http("127.0.0.1", args.port);
  http.set_read_timeout(60, 0);
  http.set_write_timeout(60, 0);
  // A mobile of its own per run, so that the company is new.
  auto stamp = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  auto mobile = "139" + stamp.substr(stamp.size() - 8);
  auto registered = postJson(http, "/fn/pelor-app",
                             {{"action", "login/register"},
                              {"data",
                               {{"companyName", "上传" + mobile.substr(7)},
                                {"contact", "压测员"},
                                {"mobile", mobile},
                                {"checked", true},
                                {"code", args.smsCode}}}});
  auto account =
      registered.is_object() ? registered.value(json::json_pointer("/data/data"), json()) : json();
  auto token = account.is_object() ? signedInToken(http, {{"username", account["username"]},
                                                          {"password", account["password"]}})
                                   : "";
  if (token.empty()) {
    std::cerr << "registration failed: " << registered.dump() << std::endl;
    return 1;
  }
  auto company = companyOf(http, token);
  const std::string content(static_cast<std::size_t>(args.mb) * 1024 * 1024, 'u');
  long stored = 0;
  std::map<std::string, long> refused;
  auto started = Clock::now();
  for (int i = 0; i < args.clients; ++i) {
    httplib::MultipartFormDataItems items = {
        {"cloudPath", "cloud-file/" + company + "/goods/" + std::to_string(i) + ".bin", "", ""},
        {"file", content, "upload.bin", "application/octet-stream"}};
    auto res = http.Post("/file", {{"token", token}}, items);
    if (res && res->status == 200) {
      ++stored;
      continue;
    }
    auto answer = res ? json::parse(res->body, nullptr, false) : json();
    auto why =
        answer.is_object() ? answer.value(json::json_pointer("/error/code"), "?") : "no answer";
    ++refused[(res ? std::to_string(res->status) + " " : "") + why];
  }
  auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("%d uploads of %d MB by a new company in %.1f s: %ld stored", args.clients, args.mb,
              seconds, stored);
  for (const auto& [why, n] : refused) std::printf(", %ld refused (%s)", n, why.c_str());
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse(argc, argv);
  const std::set<std::string> modes = {"mixed", "slow-headers", "slow-bodies",
                                       "idle",  "slow-readers", "uploads"};
  if (args.port == 0 || !modes.count(args.mode) ||
      (args.mode == "slow-readers" && args.path.empty())) {
    std::cerr << "usage: pelor-bench-load mixed|slow-headers|slow-bodies|idle|slow-readers|uploads "
                 "--port P "
                 "[--pid PID] [--clients N] [--seconds S] [--sms-code C] [--from ADDRESS] "
                 "[--path /file/...] [--every S] [--token T] [--mb N]"
              << std::endl;
    return 2;
  }
  if (args.mode == "uploads") {
    if (!args.clients) args.clients = 25;
    return uploads(args);
  }
  if (args.mode == "idle" || args.mode == "slow-readers") {
    if (!args.seconds) args.seconds = 30;
    if (!args.clients) args.clients = args.mode == "idle" ? 1100 : 200;
    if (args.from.empty() && args.mode == "idle") args.from = "127.0.0.2";
    return args.mode == "idle" ? idle(args) : slowReaders(args);
  }
  if (args.mode == "mixed") {
    if (!args.clients) args.clients = 64;
    if (!args.seconds) args.seconds = 60;
    return Mixed(args).run();
  }
  if (!args.clients) args.clients = args.mode == "slow-bodies" ? 260 : 256;
  if (!args.seconds) args.seconds = 30;
  return args.mode == "slow-bodies" ? slowBodies(args) : slowHeaders(args);
}
