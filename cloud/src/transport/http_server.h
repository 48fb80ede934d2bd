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
  std::size_t maxConnections = 1024;               // past it a connection gets a 503 and is closed
  std::chrono::milliseconds headerDeadline{5000};  // to send a whole request header
  std::chrono::milliseconds idleTimeout{30000};    // a kept-alive connection may wait
  std::uint64_t minBytesPerSecond = 64 * 1024;     // bodies and answers get time by size
  std::uint64_t maxBodyBytes = 256 * 1024 * 1024;  // request bodies in memory, all together
  std::size_t ioThreads = 0;                       // 0: from the number of cores
  std::size_t workers = 0;                         // 0: from the number of cores
  std::size_t hashingWorkers = 0;                  // for calls that hash; 0: from the cores
};

class HttpServer {
 public:
  // Binds the address at once; throws std::runtime_error when it cannot ("address already
  // in use: host:port" when another process holds it).
  HttpServer(const Site& site, const Tables& tables, actions::Dispatcher& dispatcher,
             store::Database& db, Services& services, Limits limits = {});
  ~HttpServer();
  int port() const;  // the bound port, which the system chose when asked for port 0
  std::uint64_t bodyBytesInMemory() const;  // request bodies read and not yet answered
  // Serves until stop(); may be called once.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelor::transport
