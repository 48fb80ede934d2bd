#pragma once
// One client connection: reads each request under deadlines and the body limit of its route,
// hands it to the worker pool and writes the answer, keeping the connection alive between
// requests. Nothing a peer sends or withholds holds a worker or grows memory past the limits.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>
#include <string>

#include "transport/admission.h"
#include "transport/body_budget.h"
#include "transport/company_lanes.h"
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
  CompanyLanes& lanes;         // for calls that queue for their company's turns
  BodyBudget bodies;
  BodyBudget answers;                    // answers held for slow readers
  Admission admission;                   // of the connections being served
  std::atomic<std::size_t> refusing{0};  // connections being told the server is busy
};

// The client's address ("" when the socket has none), IPv4-mapped addresses as IPv4.
std::string peerAddress(const boost::asio::ip::tcp::socket& socket);

// Serves requests on `socket` until the peer leaves, a deadline passes or its place goes to
// another. In a reserved place its first request must carry a valid session.
void serveConnection(boost::asio::ip::tcp::socket socket, ConnectionShared& shared,
                     std::string address, std::unique_ptr<Admission::Seat> seat);
// Answers 503 without reading a request, then closes.
void refuseConnection(boost::asio::ip::tcp::socket socket, ConnectionShared& shared);

}  // namespace pelor::transport
