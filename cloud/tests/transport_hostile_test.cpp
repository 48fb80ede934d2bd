// The HTTP transport against clients that trickle, flood, nest and overflow: an in-process
// server with small limits, spoken to over raw sockets where a well-behaved client would hide
// the fault.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "accounts/user_store.h"
#include "fixture.h"
#include "loopback_socket.h"
#include "transport/answer_body.h"
#include "transport/http_server.h"

namespace {

using namespace pelor;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A TCP client that sends exactly the bytes it is given, from 127.0.0.1 or from another
// loopback address (`from`, say "127.0.0.2"), so that tests can play two clients. A small
// `receiveBuffer` makes a client that stops reading stop the sender soon.
class RawClient {
 public:
  explicit RawClient(int port, const char* from = nullptr, int receiveBuffer = 0) {
    auto socket = fixture::connectLoopback(port, from, receiveBuffer);
    fd_ = socket.fd;
    connected_ = socket.connected;
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view data) {
    while (!data.empty()) {
      auto sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // What arrives until `wait` passes or the peer closes; "" when nothing does.
  std::string receive(std::chrono::milliseconds wait, std::size_t enough = 1) {
    std::string got;
    auto until = Clock::now() + wait;
    while (got.size() < enough && Clock::now() < until) {
      if (!readable(until)) break;
      char buffer[64 * 1024];
      auto n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Whether the server ends the connection within `wait` (reads past any answer).
  bool closedWithin(std::chrono::milliseconds wait) {
    auto until = Clock::now() + wait;
    while (readable(until)) {
      char buffer[4096];
      if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
  }
  // Reads without waiting; what is there.
  std::string peek() {
    char buffer[4096];
    auto n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }

 private:
  bool readable(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    return left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) > 0;
  }
  int fd_;
  bool connected_ = false;
};

std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string call(const std::string& path, const std::string& body,
                 const std::string& extraHeaders = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" +
         extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string nested(int depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  out += inner;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

class HostileClients : public ::testing::Test {
 protected:
  fixture::Fixture f;
  transport::Tables tables;
  actions::Dispatcher dispatcher{f.db, f.services};
  transport::Site site;
  std::unique_ptr<transport::HttpServer> server;
  std::thread serving;

  void start(transport::Limits limits) {
    auto& table = tables.functions["t"];
    table.add("echo/address", actions::publicAccess(), actions::Tx::Read,
              [](actions::Call& c) { return json(c.clientAddress); });
    table.add("echo/data", actions::publicAccess(), actions::Tx::Read,
              [](actions::Call& c) { return c.data; });
    tables.objects["o"].add("echo", actions::publicAccess(), actions::Tx::Read,
                            [](actions::Call& c) {
                              return json{{"seen", c.data}};
                            });
    site.port = 0;
    server =
        std::make_unique<transport::HttpServer>(site, tables, dispatcher, f.db, f.services, limits);
    serving = std::thread([this] { server->run(); });
  }
  void TearDown() override {
    if (!server) return;
    server->stop();
    serving.join();
  }
  static transport::Limits quick() {
    transport::Limits limits;
    limits.headerDeadline = 1s;
    limits.idleTimeout = 1s;
    limits.ioThreads = 2;
    limits.workers = 4;
    return limits;
  }
  int port() const { return server->port(); }
  // One well-behaved call; its status, or 0 when it got no answer.
  int healthyCall() {
    httplib::Client client("127.0.0.1", port());
    client.set_read_timeout(3, 0);
    client.set_connection_timeout(3, 0);
    auto res = client.Post("/fn/t", R"({"action":"echo/address"})", "application/json");
    return res ? res->status : 0;
  }
};

TEST_F(HostileClients, DeepNestingIsRefusedWhileParsingAndTheServerLivesOn) {
  start(quick());
  auto deepArray = nested(100000, "[", "1", "]");
  auto deepObject = nested(100000, R"({"a":)", "1", "}");
  struct Case {
    std::string path, body;
    int status;
  } cases[] = {
      {"/fn/t", R"({"action":"echo/data","data":)" + deepArray + "}", 400},
      {"/fn/t", R"({"action":"echo/data","clientInfo":)" + deepObject + "}", 400},
      {"/obj/o/echo", R"({"params":[)" + deepObject + "]}", 400},
      {"/obj/uni-stat-receiver/report", R"({"params":[)" + deepArray + "]}", 400},
      // 64 levels in all, the envelope included, are still a call.
      {"/fn/t", R"({"action":"echo/data","data":)" + nested(63, "[", "", "]") + "}", 200},
      {"/fn/t", R"({"action":"echo/data","data":)" + nested(64, "[", "", "]") + "}", 400},
  };
  httplib::Client client("127.0.0.1", port());
  for (const auto& c : cases) {
    auto res = client.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.body.substr(0, 60);
    if (c.status == 400) {
      EXPECT_EQ(json::parse(res->body)["error"]["code"], "invalid-request");
    }
  }
  EXPECT_EQ(healthyCall(), 200);
}

TEST_F(HostileClients, HandlersSeeThePeerAddress) {
  start(quick());
  httplib::Client client("127.0.0.1", port());
  auto res = client.Post("/fn/t", R"({"action":"echo/address"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["data"]["data"], "127.0.0.1");
}

TEST_F(HostileClients, SlowHeadersNeitherStopServiceNorOutstayTheDeadline) {
  start(quick());
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 80; ++i) {
    slow.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(slow.back()->send("POST /fn/t HTTP/1.1\r\nHost: t\r\n"));
  }
  EXPECT_EQ(healthyCall(), 200);

  // One keeps trickling a header byte every 100 ms: the deadline is for the whole header.
  RawClient trickler(port());
  trickler.send("POST /fn/t HTTP/1.1\r\n");
  auto started = Clock::now();
  bool open = true;
  while (open && Clock::now() - started < 5s) {
    std::this_thread::sleep_for(100ms);
    open = trickler.send("X") && !trickler.closedWithin(1ms);
  }
  EXPECT_FALSE(open) << "a trickled header outlived the deadline";
  for (auto& client : slow) EXPECT_TRUE(client->closedWithin(3s));
  EXPECT_EQ(healthyCall(), 200);
}

TEST_F(HostileClients, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  start(quick());
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  struct Case {
    std::string name, head;
    bool streamChunks;
    std::string status;
  } cases[] = {
      {"chunked call", "POST /fn/t HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n", true,
       "413"},
      {"declared call", "POST /fn/t HTTP/1.1\r\nHost: t\r\nContent-Length: 300000000\r\n\r\n",
       false, "413"},
      // Uploads may be larger, but not without a valid session: refused before the body.
      {"upload without token",
       "POST /file HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=b\r\n"
       "Content-Length: 5000000\r\n\r\n",
       false, "401"},
  };
  constexpr std::size_t kOffered = 64 * 1024 * 1024;
  for (const auto& c : cases) {
    RawClient client(port());
    ASSERT_TRUE(client.send(c.head));
    std::string answer;
    std::size_t sent = 0;
    while (c.streamChunks && answer.empty() && sent < kOffered && client.send(chunk)) {
      sent += chunk.size();
      answer = client.peek();
    }
    answer += client.receive(3s, 12);
    EXPECT_EQ(statusLine(answer).substr(9, 3), c.status) << c.name;
    EXPECT_LT(sent, 16u * 1024 * 1024) << c.name << ": read far past the limit";
  }
  EXPECT_EQ(healthyCall(), 200);
}

TEST_F(HostileClients, PastTheConnectionCapAQuick503) {
  auto limits = quick();
  limits.maxConnections = 8;
  limits.headerDeadline = 5s;
  start(limits);
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<RawClient>(port()));
    held.back()->send("POST");  // accepted and counted, never finished
  }
  std::this_thread::sleep_for(200ms);
  RawClient extra(port());
  extra.send(call("/fn/t", R"({"action":"echo/address"})"));
  auto answer = extra.receive(2s, 12);
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 503 Service Unavailable");
  EXPECT_TRUE(extra.closedWithin(2s));

  held.clear();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(healthyCall(), 200);
}

// A body's deadline once came from its route's limit: a header announcing a few bytes held its
// connection as long as a megabyte would take.
TEST_F(HostileClients, ABodysDeadlineFollowsItsAnnouncedLength) {
  auto limits = quick();
  limits.minBytesPerSecond = 1000;  // after the grace of headerDeadline, 1 s
  start(limits);
  struct Case {
    int announced;
    std::chrono::milliseconds openAt, closedBy;  // the deadline lies between
  } cases[] = {{100, 500ms, 3s}, {3000, 2500ms, 7s}};
  std::vector<std::unique_ptr<RawClient>> clients;
  for (const auto& c : cases) {
    clients.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(clients.back()->send("POST /fn/t HTTP/1.1\r\nHost: t\r\nContent-Length: " +
                                     std::to_string(c.announced) + "\r\n\r\n"));
  }
  const auto started = Clock::now();
  for (std::size_t i = 0; i < clients.size(); ++i) {
    std::this_thread::sleep_until(started + cases[i].openAt);
    EXPECT_FALSE(clients[i]->closedWithin(1ms)) << cases[i].announced << " bytes: closed early";
    EXPECT_TRUE(clients[i]->closedWithin(std::chrono::duration_cast<std::chrono::milliseconds>(
        started + cases[i].closedBy - Clock::now())))
        << cases[i].announced << " bytes: still open";
  }
}

TEST_F(HostileClients, KeepAliveServesRequestsInTurnUntilIdle) {
  start(quick());
  RawClient client(port());
  auto request = call("/fn/t", R"({"action":"echo/address"})");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.send(request));
    auto answer = client.receive(2s, 12);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK") << i;
    std::this_thread::sleep_for(300ms);  // idle, but under the timeout
  }
  // Two requests sent at once are answered in order on the same connection.
  ASSERT_TRUE(client.send(request + request));
  auto both = client.receive(2s, 1);
  while (both.find("HTTP/1.1 200", 1) == std::string::npos) {
    auto more = client.receive(2s);
    if (more.empty()) break;
    both += more;
  }
  EXPECT_NE(both.find("HTTP/1.1 200", 1), std::string::npos);
  EXPECT_TRUE(client.closedWithin(3s)) << "an idle connection stays open past its timeout";
}

TEST_F(HostileClients, MalformedRequestsGetAnAnswerAndAClose) {
  start(quick());
  struct Case {
    std::string request, status;
  } cases[] = {
      {"GARBAGE\r\n\r\n", "400"},
      {"GET / HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(32 * 1024, 'a') + "\r\n\r\n", "431"},
      {"POST /fn/t HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "400"},
      {"POST /fn/t HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\n", "400"},
      {call("/fn/%zz", "{}"), "400"},
      {call("/fn/t", "not json"), "400"},
      {call("/nowhere", "{}"), "404"},
  };
  for (const auto& c : cases) {
    RawClient client(port());
    client.send(c.request);
    auto answer = client.receive(2s, 12);
    EXPECT_EQ(statusLine(answer).substr(9, 3), c.status) << c.request.substr(0, 40);
  }
  EXPECT_EQ(healthyCall(), 200);
}

constexpr std::string_view kBusy = "HTTP/1.1 503 Service Unavailable";

TEST_F(HostileClients, BodiesInMemoryTogetherStayUnderTheirBudget) {
  auto limits = quick();
  limits.maxBodyBytes = 250 * 1024;
  limits.headerDeadline = 5s;
  start(limits);
  std::string pad(200 * 1024 - 40, 'p');
  const auto big = call("/fn/t", R"({"action":"echo/address","pad":")" + pad + "\"}");
  const auto head = big.substr(0, big.size() - 100 * 1024), tail = big.substr(head.size());
  // A busy machine may read a body late: each step waits until the server holds what it sent.
  const auto heldReaches = [this](std::uint64_t bytes) {
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
      if (server->bodyBytesInMemory() >= bytes) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };

  // A holds 100 KB of its body; B's 200 KB would pass 250 KB in all: B is refused.
  RawClient a(port()), b(port());
  ASSERT_TRUE(a.send(head));
  ASSERT_TRUE(heldReaches(90 * 1024));
  b.send(big);
  auto refused = b.receive(5s, 12);
  EXPECT_EQ(statusLine(refused), kBusy);
  EXPECT_NE(refused.find("server-busy"), std::string::npos);

  // A finishes and is answered; its share is back, and a whole large call fits again.
  ASSERT_TRUE(a.send(tail));
  EXPECT_EQ(statusLine(a.receive(5s, 12)), "HTTP/1.1 200 OK");
  EXPECT_EQ(server->bodyBytesInMemory(), 0u);
  RawClient c(port());
  ASSERT_TRUE(c.send(big));
  EXPECT_EQ(statusLine(c.receive(5s, 12)), "HTTP/1.1 200 OK");

  // Chunked bodies take their share chunk by chunk.
  const std::string chunked =
      "POST /fn/t HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk = "19000\r\n" + std::string(0x19000, ' ') + "\r\n";  // 100 KB
  RawClient d(port()), e(port());
  ASSERT_TRUE(d.send(chunked + chunk + chunk));
  ASSERT_TRUE(heldReaches(190 * 1024));
  e.send(chunked + chunk + chunk);
  EXPECT_EQ(statusLine(e.receive(5s, 12)), kBusy);
  ASSERT_TRUE(d.send("0\r\n\r\n"));
  EXPECT_EQ(statusLine(d.receive(3s, 12)), "HTTP/1.1 400 Bad Request");  // spaces are no JSON
  EXPECT_EQ(healthyCall(), 200);
}

// Answers larger than the socket takes at once: the worker sends what fits, the connection's
// thread the rest, in order and whole, however slowly the client reads.
TEST_F(HostileClients, LargeAnswersArriveWholeToSlowReaders) {
  start(quick());
  const std::string data = "[\"" + std::string(900 * 1024, 'd') + "\"]";
  const std::string request = call("/fn/t", R"({"action":"echo/data","data":)" + data + "}");
  RawClient client(port());
  ASSERT_TRUE(client.send(request + request));
  std::this_thread::sleep_for(500ms);  // the answers wait in the server's socket
  std::string got;                     // until the idle timeout closes the connection
  for (auto more = client.receive(3s); !more.empty(); more = client.receive(3s)) {
    got += more;
    std::this_thread::sleep_for(100us);
  }
  std::vector<std::string> bodies;
  for (std::size_t at = 0; at < got.size() && bodies.size() < 3;) {
    auto end = got.find("\r\n\r\n", at);
    auto length = got.find("Content-Length: ", at);
    if (end == std::string::npos || length > end) break;
    EXPECT_EQ(statusLine(got.substr(at)), "HTTP/1.1 200 OK");
    auto size = std::stoul(got.substr(length + 16));
    bodies.push_back(got.substr(end + 4, size));
    at = end + 4 + size;
  }
  ASSERT_EQ(bodies.size(), 2u);
  for (const auto& body : bodies)
    EXPECT_EQ(json::parse(body)["data"]["data"][0].get<std::string>().size(), 900u * 1024);
}

// Calls that hash a password (actions that run their own transactions) have workers of their
// own: however many of them wait, other calls find a free worker.
TEST_F(HostileClients, CallsThatHashNeverQueueBeforeOthers) {
  std::mutex mutex;
  std::condition_variable changed;
  int hashing = 0;
  bool released = false;
  tables.functions["t"].add("slow/hash", actions::publicAccess(), actions::Tx::Own,
                            [&](actions::Call&) {
                              std::unique_lock lock(mutex);
                              ++hashing;
                              changed.notify_all();
                              changed.wait(lock, [&] { return released; });
                              return json(nullptr);
                            });
  auto limits = quick();
  limits.workers = 2;
  limits.hashingWorkers = 2;
  start(limits);
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(std::make_unique<RawClient>(port()));
    slow.back()->send(call("/fn/t", R"({"action":"slow/hash"})"));
  }
  {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 3s, [&] { return hashing == 2; });
  }
  EXPECT_EQ(healthyCall(), 200);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  for (auto& client : slow) EXPECT_EQ(statusLine(client->receive(3s, 12)), "HTTP/1.1 200 OK");
}

// Every call made in a company, a read as much as a posting, holds one of the company's places:
// alone, a company's calls take every worker; once another company's calls wait, the company's
// ending calls make way for them up to that company's share, before its own waiting ones.
class SharedWorkers : public HostileClients {
 protected:
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, int> running, letGo;  // by company
  std::vector<std::unique_ptr<RawClient>> clients;

  void TearDown() override {
    end("A", 100);  // however far the test got, no worker stays held
    end("B", 100);
    HostileClients::TearDown();
  }
  // Holds the calling worker until one of its company's calls is let go.
  void hold(const std::string& company) {
    std::unique_lock lock(mutex);
    ++running[company];
    changed.notify_all();
    changed.wait(lock, [&] { return letGo[company] > 0; });
    --letGo[company];
    --running[company];
  }
  void start(const std::string& action) {
    tables.functions["t"].add(
        "post/queued", actions::publicAccess(), actions::Tx::Write,
        [](actions::Call&) { return json(true); }, {"turn"},
        [this](actions::Call& c) -> std::any {
          hold(c.companyId);
          return {};
        });
    tables.functions["t"].add("read/plain", actions::publicAccess(), actions::Tx::Read,
                              [this](actions::Call& c) {
                                hold(c.companyId);
                                return json(true);
                              });
    auto limits = quick();
    limits.workers = 5;
    limits.workersPerCompany = 2;
    limits.workersKeptIdle = 1;
    HostileClients::start(limits);
    action_ = action;
  }
  void make(const std::string& company, int count) {
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<RawClient>(port()));
      clients.back()->send(
          call("/fn/t", R"({"action":")" + action_ + R"(","companyId":")" + company + R"("})"));
    }
  }
  bool runs(const std::string& company, int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 3s, [&] { return running[company] == n; });
  }
  void end(const std::string& company, int n) {
    {
      std::lock_guard lock(mutex);
      letGo[company] += n;
    }
    changed.notify_all();
  }
  void expectTheShares() {
    make("A", 6);
    ASSERT_TRUE(runs("A", 4)) << "a company alone uses every worker but the one kept idle";
    std::this_thread::sleep_for(100ms);  // A's other two wait for a worker before B's
    make("B", 2);
    EXPECT_TRUE(runs("B", 1)) << "another company's call starts at once";
    end("A", 2);
    EXPECT_TRUE(runs("B", 2)) << "another company's calls are not queued behind A's";
    EXPECT_TRUE(runs("A", 2)) << "the company's share of the workers";
    end("A", 4);
    end("B", 2);
    for (auto& client : clients) EXPECT_EQ(statusLine(client->receive(3s, 12)), "HTTP/1.1 200 OK");
  }

 private:
  std::string action_;
};

TEST_F(SharedWorkers, ReadsTakeTheirCompanysShare) {
  start("read/plain");
  expectTheShares();
}

TEST_F(SharedWorkers, PostingsTakeTheirCompanysShare) {
  start("post/queued");
  expectTheShares();
}

// The rest of the fixture for the tests of who holds the connections: a signed-in caller.
class CrowdedServer : public HostileClients {
 protected:
  std::string token;
  void SetUp() override { token = signIn("member", "company-1"); }
  // A new account working in `companyId`; answers its token.
  std::string signIn(const std::string& username, const std::string& companyId) {
    auto conn = f.db.acquire();
    auto user = accounts::createUser(*conn, {username, "", "", username}, f.clock.now);
    accounts::setDefaultCompany(*conn, user, companyId, f.clock.now);
    return f.services.sessions.issue(*conn, user).token;
  }
  // Connections from another address that start a request and never finish it.
  std::vector<std::unique_ptr<RawClient>> holders(int count, const char* from = "127.0.0.2") {
    std::vector<std::unique_ptr<RawClient>> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(std::make_unique<RawClient>(port(), from));
      out.back()->send("POST");
    }
    return out;
  }
  // The same, with a whole header sent and no body: they make way for others only once they
  // are `closeIdleAfter` late with it.
  std::vector<std::unique_ptr<RawClient>> busyHolders(int count, const char* from) {
    std::vector<std::unique_ptr<RawClient>> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(std::make_unique<RawClient>(port(), from));
      out.back()->send("POST /fn/t HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n");
    }
    std::this_thread::sleep_for(200ms);  // all taken in before the test goes on
    return out;
  }
  std::string echo(const std::string& withToken = "") {
    return call("/fn/t", R"({"action":"echo/address"})",
                withToken.empty() ? "" : "token: " + withToken + "\r\n");
  }
  // Connections from `from`, each kept alive after one answered call.
  std::vector<std::unique_ptr<RawClient>> keptAlive(int count, const char* from,
                                                    const std::string& withToken = "") {
    std::vector<std::unique_ptr<RawClient>> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(std::make_unique<RawClient>(port(), from));
      out.back()->send(echo(withToken));
      EXPECT_EQ(statusLine(out.back()->receive(3s, 12)), "HTTP/1.1 200 OK") << i;
    }
    return out;
  }
};

// 1,100 idle connections from one address once left every other caller a 503.
TEST_F(CrowdedServer, OneAddressTakesOnlyItsShareOfTheConnections) {
  auto limits = quick();
  limits.maxConnections = 16;
  limits.maxPerAddress = 4;
  limits.maxPerNetwork = 16;
  limits.headerDeadline = 5s;
  limits.closeIdleAfter = 1h;
  start(limits);
  auto crowd = holders(20);
  int busy = 0;
  for (auto& client : crowd) busy += statusLine(client->receive(300ms, 12)) == kBusy;
  EXPECT_EQ(busy, 16);
  EXPECT_EQ(healthyCall(), 200) << "another address is served beside the crowd";
}

TEST_F(CrowdedServer, TheLastPlacesAreKeptForCallersWithAValidSession) {
  auto limits = quick();
  limits.maxConnections = 8;
  limits.maxPerAddress = 8;
  limits.sessionReserve = 3;
  limits.headerDeadline = 5s;
  limits.closeIdleAfter = 1h;
  start(limits);
  auto held = holders(5);
  std::this_thread::sleep_for(200ms);
  struct Case {
    std::string token;
    std::string_view status;
  } cases[] = {{"", kBusy}, {"not-a-session", kBusy}, {token, "HTTP/1.1 200 OK"}};
  for (const auto& c : cases) {
    RawClient client(port());
    ASSERT_TRUE(client.send(echo(c.token)));
    EXPECT_EQ(statusLine(client.receive(3s, 12)), c.status) << "token '" << c.token << "'";
  }
}

// Four addresses of one /24 once held four addresses' shares: over IPv6 one host has a whole
// /64 of addresses, so a network counts as one client.
TEST_F(CrowdedServer, AddressesOfOneNetworkTakeOnlyOneShareTogether) {
  auto limits = quick();
  limits.maxConnections = 16;
  limits.maxPerAddress = 4;
  limits.headerDeadline = 5s;
  limits.closeIdleAfter = 1h;
  start(limits);
  std::vector<std::unique_ptr<RawClient>> crowd;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
    for (auto& client : busyHolders(4, from)) crowd.push_back(std::move(client));
  int busy = 0;
  for (auto& client : crowd) busy += statusLine(client->receive(300ms, 12)) == kBusy;
  EXPECT_EQ(busy, 12);
  RawClient other(port(), "127.0.1.1");
  ASSERT_TRUE(other.send(echo()));
  EXPECT_EQ(statusLine(other.receive(3s, 12)), "HTTP/1.1 200 OK") << "another network";
}

// Anonymous keep-alive connections that called now and then once filled every place but the
// reserve, and one account's token on them filled that too: every newcomer got a 503.
TEST_F(CrowdedServer, ConnectionsWaitingLongestMakeWayForNewcomers) {
  auto limits = quick();
  limits.maxConnections = 8;
  limits.maxPerAddress = 8;
  limits.sessionReserve = 4;
  limits.idleTimeout = limits.anonymousIdleTimeout = 20s;
  start(limits);
  auto crowd = keptAlive(4, "127.0.0.2");
  // With a token the crowd takes a place of the reserve too; one, as one account.
  auto signedIn = keptAlive(1, "127.0.0.2", token);
  RawClient refused(port(), "127.0.0.2");
  ASSERT_TRUE(refused.send(echo(token)));
  EXPECT_EQ(statusLine(refused.receive(3s, 12)), kBusy) << "one account, two reserved places";

  std::this_thread::sleep_for(1200ms);
  for (std::size_t i = 1; i < crowd.size(); ++i) {
    ASSERT_TRUE(crowd[i]->send(echo()));
    EXPECT_EQ(statusLine(crowd[i]->receive(3s, 12)), "HTTP/1.1 200 OK");
  }
  for (const auto& withToken : {std::string(), token}) {
    RawClient newcomer(port(), "127.0.0.3");
    ASSERT_TRUE(newcomer.send(echo(withToken)));
    EXPECT_EQ(statusLine(newcomer.receive(3s, 12)), "HTTP/1.1 200 OK") << withToken;
  }
  EXPECT_TRUE(crowd[0]->closedWithin(1s)) << "the connection that waited longest";
  EXPECT_TRUE(signedIn[0]->closedWithin(1s)) << "the next longest";
  for (std::size_t i = 1; i < crowd.size(); ++i)
    EXPECT_FALSE(crowd[i]->closedWithin(10ms)) << "a connection in use stays open: " << i;
}

// Connections that sent a whole header and then no body once held their places until the
// route's deadline, and every newcomer got a 503. A body behind the minimum rate makes way like
// an idle connection; an upload that keeps the rate keeps its place, though it began first.
TEST_F(CrowdedServer, StalledBodiesMakeWayAndASteadyUploadKeepsItsPlace) {
  auto limits = quick();
  limits.maxConnections = 2;
  limits.maxPerAddress = 2;
  limits.minBytesPerSecond = 2000;
  limits.closeIdleAfter = 300ms;
  limits.headerDeadline = 2s;
  limits.idleTimeout = 5s;
  start(limits);
  const auto request =
      call("/fn/t", R"({"action":"echo/address","pad":")" + std::string(8000, 'p') + "\"}");
  constexpr std::size_t kPiece = 500;  // every 200 ms: 2,500 bytes a second
  RawClient upload(port(), "127.0.0.4");
  ASSERT_TRUE(upload.send(request.substr(0, request.find("\r\n\r\n") + 4 + kPiece)));
  auto stalled = busyHolders(1, "127.0.0.2");
  std::thread uploading([&] {
    for (auto at = request.find("\r\n\r\n") + 4 + kPiece; at < request.size(); at += kPiece) {
      std::this_thread::sleep_for(200ms);
      upload.send(request.substr(at, kPiece));
    }
  });
  const auto newcomer = [&] {
    auto client = std::make_unique<RawClient>(port(), "127.0.1.1");
    EXPECT_TRUE(client->send(echo()));
    EXPECT_EQ(statusLine(client->receive(3s, 12)), "HTTP/1.1 200 OK");
    return client;
  };
  std::this_thread::sleep_for(300ms);
  auto first = newcomer();
  EXPECT_TRUE(stalled[0]->closedWithin(1s)) << "the connection that sent no body";
  std::this_thread::sleep_for(500ms);
  auto second = newcomer();
  EXPECT_TRUE(first->closedWithin(1s)) << "the idle newcomer, not the upload";
  uploading.join();
  EXPECT_EQ(statusLine(upload.receive(5s, 12)), "HTTP/1.1 200 OK");
}

// The reserve once went to whoever showed any valid session: one account's connections could
// hold all of it.
TEST_F(CrowdedServer, AnAccountAndACompanyHoldOnlyTheirPartOfTheReserve) {
  auto limits = quick();
  limits.maxConnections = 12;
  limits.maxPerAddress = 12;
  limits.sessionReserve = 8;  // an account may hold one of it, a company two
  limits.headerDeadline = 5s;
  limits.idleTimeout = 20s;
  limits.closeIdleAfter = 1h;
  start(limits);
  auto held = busyHolders(4, "127.0.0.2");
  auto colleague = signIn("colleague", "company-1"), third = signIn("third", "company-1");
  auto stranger = signIn("stranger", "company-2");
  struct Case {
    std::string token;
    std::string_view status;
  } cases[] = {{token, "HTTP/1.1 200 OK"},     {token, kBusy},
               {colleague, "HTTP/1.1 200 OK"}, {third, kBusy},
               {stranger, "HTTP/1.1 200 OK"},  {"", kBusy}};
  std::vector<std::unique_ptr<RawClient>> reserved;
  for (const auto& c : cases) {
    reserved.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(reserved.back()->send(echo(c.token)));
    EXPECT_EQ(statusLine(reserved.back()->receive(3s, 12)), c.status) << reserved.size();
  }
  // A place given back is free for the account again.
  reserved.front().reset();
  std::this_thread::sleep_for(200ms);
  RawClient again(port());
  ASSERT_TRUE(again.send(echo(token)));
  EXPECT_EQ(statusLine(again.receive(3s, 12)), "HTTP/1.1 200 OK");
}

TEST_F(CrowdedServer, ConnectionsWithoutAValidSessionIdleOutSooner) {
  auto limits = quick();
  limits.idleTimeout = 5s;
  limits.anonymousIdleTimeout = 300ms;
  start(limits);
  RawClient anonymous(port()), member(port());
  ASSERT_TRUE(anonymous.send(echo()));
  ASSERT_TRUE(member.send(echo(token)));
  EXPECT_EQ(statusLine(anonymous.receive(3s, 12)), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusLine(member.receive(3s, 12)), "HTTP/1.1 200 OK");
  EXPECT_TRUE(anonymous.closedWithin(2s));
  EXPECT_FALSE(member.closedWithin(1500ms)) << "a signed-in connection keeps the long idle time";
}

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// 40 readers of a 20 MB file that never read once took the server past 1 GB: files are
// streamed a piece at a time, a stalled reader is cut off, a steady one gets the whole file.
TEST_F(CrowdedServer, SlowReadersOfALargeFileHoldOnePieceEachUntilTheyStall) {
  auto limits = quick();
  limits.headerDeadline = 5s;
  limits.stallTimeout = 3s;
  start(limits);
  std::string content(files::FileStorage::kMaxBytes, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  auto stored = f.services.files.save("cloud-file/c/big.bin", content);
  ASSERT_TRUE(stored);
  auto get = "GET /file/" + files::FileStorage::urlPath(*stored) + " HTTP/1.1\r\nHost: t\r\n\r\n";

  auto before = residentBytes();
  constexpr int kReaders = 12;
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < kReaders; ++i) {
    stalled.push_back(std::make_unique<RawClient>(port(), nullptr, 4096));
    ASSERT_TRUE(stalled.back()->send(get));
  }
  // Each stalled reader holds one piece until it is cut off.
  std::uint64_t most = 0;
  for (auto until = Clock::now() + 5s;
       most < kReaders * transport::AnswerBody::kPiece && Clock::now() < until;) {
    most = std::max(most, server->answerBytesHeld());
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(most, transport::AnswerBody::kPiece);
  EXPECT_LE(most, kReaders * transport::AnswerBody::kPiece);
  EXPECT_LT(residentBytes() - before, 48u * 1024 * 1024) << "a slow reader held the whole file";

  RawClient steady(port());
  ASSERT_TRUE(steady.send(get));
  // Read until the whole body is in: the head comes before it, so the whole answer is longer.
  std::string got;
  auto head = std::string::npos;
  for (auto more = steady.receive(3s); !more.empty(); more = steady.receive(3s)) {
    got += more;
    if (head == std::string::npos) head = got.find("\r\n\r\n");
    if (head != std::string::npos && got.size() - head - 4 >= content.size()) break;
  }
  ASSERT_NE(head, std::string::npos);
  EXPECT_EQ(statusLine(got), "HTTP/1.1 200 OK");
  EXPECT_EQ(got.size() - head - 4, content.size());
  EXPECT_TRUE(got.compare(head + 4, std::string::npos, content) == 0) << "the file differs";

  for (auto until = Clock::now() + 10s; server->answerBytesHeld() > 0 && Clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(server->answerBytesHeld(), 0u) << "stalled readers are cut off";
}

}  // namespace
