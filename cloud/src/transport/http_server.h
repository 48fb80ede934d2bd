#pragma once
// The HTTP face of pelor-cloud: an event-driven server that reads requests on a few I/O
// threads under deadlines and size limits, and answers them on a bounded pool of workers.
// What each path does is in routes.h.
#include <chrono>
#include <cstdint>
#include <memory>

#include "actions/dispatcher.h"
#include "transport/site.h"
#include "transport/tables.h"

namespace pelor::transport {

struct Limits {
  std::size_t maxConnections = 1024;  // past it a connection gets a 503 and is closed
  // From one address at once (0: a quarter of maxConnections): one client cannot fill the rest.
  std::size_t maxPerAddress = 0;
  // From one network at once, a /24 or a /64 (0: as many as from one address): a client with
  // many addresses in one network is still one client.
  std::size_t maxPerNetwork = 0;
  // The last of maxConnections are kept for callers with a valid session (0: an eighth): a
  // connection that lands there must carry a valid token on its first request, or gets a 503.
  std::size_t sessionReserve = 0;
  // Of those, what one account and one company may hold (0: an eighth and a quarter of them).
  std::size_t reservePerAccount = 0;
  std::size_t reservePerCompany = 0;
  // A connection that has waited this long for its next request, or is this far behind the
  // minimum rate with a body, is closed when a newcomer would otherwise be refused or pushed
  // into the reserve.
  std::chrono::milliseconds closeIdleAfter{1000};
  std::chrono::milliseconds headerDeadline{5000};  // to send a whole request header
  std::chrono::milliseconds idleTimeout{30000};    // a kept-alive connection may wait
  // The same for a connection that has not yet sent a valid token: anonymous connections are
  // cheap to open again, and cheap to hold open by the thousand.
  std::chrono::milliseconds anonymousIdleTimeout{5000};
  std::uint64_t minBytesPerSecond = 64 * 1024;  // bodies and answers get time by size
  // An answer's reader that takes no byte for this long is cut off.
  std::chrono::milliseconds stallTimeout{20000};
  std::uint64_t maxBodyBytes = 256 * 1024 * 1024;  // request bodies in memory, all together
  // Answers held for readers slower than their socket, all together: the rest of a text answer,
  // one piece of a streamed file. A reader that would pass it is cut off.
  std::uint64_t maxAnswerBytes = 64 * 1024 * 1024;
  std::size_t ioThreads = 0;       // 0: from the number of cores
  std::size_t workers = 0;         // 0: from the number of cores
  std::size_t hashingWorkers = 0;  // for calls that hash; 0: from the cores
  // Of the workers, what one company's calls may hold while other calls wait for one (0: half,
  // at least 2); the others wait without a worker (see company_lanes.h).
  std::size_t workersPerCompany = 0;
  // Of the workers beyond its share, what a company leaves idle for other companies' next calls
  // (0: from the cores).
  std::size_t workersKeptIdle = 0;
  // Heavy calls (exports) the server runs at once, whatever company makes them (0: from the
  // cores); the others wait without a worker.
  std::size_t heavyCalls = 0;
};

// The workers a server runs when Limits::workers is 0.
std::size_t defaultWorkers();

class HttpServer {
 public:
  // Binds the address at once; throws std::runtime_error when it cannot ("address already
  // in use: host:port" when another process holds it).
  HttpServer(const Site& site, const Tables& tables, actions::Dispatcher& dispatcher,
             store::Database& db, Services& services, Limits limits = {});
  ~HttpServer();
  int port() const;  // the bound port, which the system chose when asked for port 0
  std::uint64_t bodyBytesInMemory() const;  // request bodies read and not yet answered
  std::uint64_t answerBytesHeld() const;    // answers waiting for slow readers
  // Serves until stop(); may be called once.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelor::transport
