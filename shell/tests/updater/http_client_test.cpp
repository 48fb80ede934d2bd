// The HTTP client's deadlines and cancellation against servers on 127.0.0.1 that stall.
#include "http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ruvedoro::ops {
namespace {

using Clock = std::chrono::steady_clock;

TEST(HttpClient, GivesUpOnStalledServersAndWhenCancelled) {
  httplib::Server server;
  std::atomic<bool> stop{false};
  // Sleeps in 20 ms steps and gives up early once stop is set, so handlers still stalled at the
  // end of the test return within about 20 ms instead of 20 s.
  auto wait = [&](int ms) {
    for (int waited = 0; waited < ms && !stop; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  // no answer at all, and an answer whose body stops after a few bytes
  server.Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
    wait(20'000);
    res.set_content("late", "text/plain");
  });
  server.Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain",
                                     [&](std::size_t offset, httplib::DataSink& sink) {
                                       // The first call sends three bytes; the next one stalls, so
                                       // the client sees a body that starts and then stops.
                                       if (offset == 0) return sink.write("abc", 3);
                                       wait(20'000);
                                       sink.done();
                                       return true;
                                     });
  });
  // The server listens on another thread; the loop below waits until it runs, so the first request
  // is not refused.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  struct Case {
    const char* name;
    const char* path;
    long totalMs;
    long lowSpeedSeconds;
    bool cancel;
  };
  // Each row sets off one limit while keeping the others lenient: a total deadline of 800 ms, a
  // low-speed limit of 1 s against either no answer or a stopped body, or a cancel callback that
  // turns true after 300 ms.
  const Case table[] = {
      {"total deadline, no answer", "/silent", 800, 60, false},
      {"low speed, no answer", "/silent", 60'000, 1, false},
      {"low speed, body stops", "/trickle", 60'000, 1, false},
      {"cancelled, no answer", "/silent", 60'000, 60, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    HttpRequest request;
    request.url = base + row.path;
    request.totalTimeoutMs = row.totalMs;
    request.lowSpeedSeconds = row.lowSpeedSeconds;
    const auto started = Clock::now();
    if (row.cancel)
      request.cancelled = [&] { return Clock::now() - started > std::chrono::milliseconds(300); };
    auto result = http_perform(request);
    ASSERT_TRUE(std::holds_alternative<HttpError>(result));
    if (row.cancel) {
      EXPECT_EQ(std::get<HttpError>(result).message, "the request was cancelled");
    }
    // Every way of giving up must end well before the 20 s the server stalls.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  }
  // Setting stop first wakes any handler still waiting, so server.stop and the join do not wait
  // out the stall.
  stop = true;
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace ruvedoro::ops
