#pragma once
// One client connection: reads each request under deadlines and the body limit of its route,
// hands it to the worker pool and writes the answer, keeping the connection alive between
// requests. Nothing a peer sends or withholds holds a worker or grows memory past the limits.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>

#include "transport/body_budget.h"
#include "transport/http_server.h"
#include "transport/routes.h"
#include "transport/worker_pool.h"

namespace pelor::transport {

// What every connection shares with the server that accepted it.
struct ConnectionShared {
  Router& router;
  const Limits& limits;
  WorkerPool& workers;
  WorkerPool& hashingWorkers;  // for calls that hash a password
  BodyBudget bodies;
  std::atomic<std::size_t> open{0};      // connections being served
  std::atomic<std::size_t> refusing{0};  // connections being told the server is busy
};

// Serves requests on `socket` until the peer leaves or a deadline passes.
void serveConnection(boost::asio::ip::tcp::socket socket, ConnectionShared& shared);
// Answers 503 without reading a request, then closes.
void refuseConnection(boost::asio::ip::tcp::socket socket, ConnectionShared& shared);

}  // namespace pelor::transport
