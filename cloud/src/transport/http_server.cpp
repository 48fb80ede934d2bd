#include "transport/http_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/signals_blocked.h"
#include "transport/connection.h"

namespace pelor::transport {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

constexpr std::size_t kReservedDescriptors = 64;  // database, files, logs
constexpr std::size_t kMaxRefusing = 256;

// Each connection holds a descriptor: take what the system allows and fit the cap into it.
std::size_t connectionCap(std::size_t wanted) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  auto usable = files.rlim_cur > kReservedDescriptors * 2 ? files.rlim_cur - kReservedDescriptors
                                                          : kReservedDescriptors;
  return std::min<std::size_t>(wanted, usable);
}

std::size_t orDefault(std::size_t chosen, std::size_t fallback) {
  return chosen ? chosen : fallback;
}

Limits settled(Limits limits) {
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  limits.ioThreads = orDefault(limits.ioThreads, std::clamp<std::size_t>(cores, 2, 8));
  limits.workers = orDefault(limits.workers, defaultWorkers());
  limits.workersPerCompany =
      std::min(orDefault(limits.workersPerCompany, std::max<std::size_t>(limits.workers / 2, 2)),
               limits.workers);
  // A worker idle per core: another company's calls start at once beside a company whose calls
  // mostly wait for its posting turn (half as many left another company's list read 1.7 times
  // slower beside 48 posting clients, this many 1.5 times, as slow as from a second server).
  limits.workersKeptIdle =
      std::min(orDefault(limits.workersKeptIdle, cores), limits.workers - limits.workersPerCompany);
  // An export is mostly the server's own work (the store's part is one read): a quarter of the
  // cores at once leaves the rest to other calls, and the memory they keep a few workbooks'
  // (beside 48 exporting clients another company's list read stays within twice its time alone,
  // where half the cores doubled its tail).
  limits.heavyCalls = orDefault(limits.heavyCalls, std::clamp<std::size_t>(cores / 4, 1, 8));
  // Calls that hash mostly wait for a hashing slot (one per core, a short wait, then "busy"):
  // enough of them wait that the queue before the slots stays short.
  limits.hashingWorkers =
      orDefault(limits.hashingWorkers, std::clamp<std::size_t>(cores * 2, 4, 32));
  limits.maxConnections = connectionCap(limits.maxConnections);
  limits.maxPerAddress =
      orDefault(limits.maxPerAddress, std::max<std::size_t>(limits.maxConnections / 4, 1));
  limits.maxPerNetwork = orDefault(limits.maxPerNetwork, limits.maxPerAddress);
  limits.anonymousIdleTimeout = std::min(limits.anonymousIdleTimeout, limits.idleTimeout);
  limits.sessionReserve = std::min(orDefault(limits.sessionReserve, limits.maxConnections / 8),
                                   limits.maxConnections - 1);
  limits.reservePerAccount =
      orDefault(limits.reservePerAccount, std::max<std::size_t>(limits.sessionReserve / 8, 1));
  limits.reservePerCompany =
      orDefault(limits.reservePerCompany, std::max<std::size_t>(limits.sessionReserve / 4, 1));
  return limits;
}

Shares sharesOf(const Limits& limits) {
  return {limits.maxConnections, limits.maxPerAddress,     limits.maxPerNetwork,
          limits.sessionReserve, limits.reservePerAccount, limits.reservePerCompany,
          limits.closeIdleAfter};
}

}  // namespace

// Handlers block on the database and on password hashing, so there are more workers than
// cores; few enough that memory stays bounded under a flood of sign-ins.
std::size_t defaultWorkers() {
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(cores * 4, 16, 64);
}

struct HttpServer::Impl {
  // Declared so that destruction joins the workers first, then drops the calls waiting for their
  // company's place, then the connections (which count themselves out of `shared`), then the
  // router they used.
  const Limits limits;
  Router router;
  ConnectionShared shared;
  // One context per I/O thread: a connection lives on one thread, with no locks between them.
  std::vector<std::unique_ptr<net::io_context>> io;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> busy;
  std::size_t nextIo = 0;
  tcp::acceptor acceptor;
  net::steady_timer pause;
  CompanyLanes lanes;
  WorkerPool workers;
  WorkerPool hashingWorkers;

  Impl(const Site& site, const Tables& tables, actions::Dispatcher& dispatcher, store::Database& db,
       Services& services, Limits wanted)
      : limits(settled(wanted)),
        router(site, tables, dispatcher, db, services, lanes),
        shared{router,
               limits,
               workers,
               hashingWorkers,
               lanes,
               BodyBudget(limits.maxBodyBytes),
               BodyBudget(limits.maxAnswerBytes),
               Admission(sharesOf(limits)),
               {}},
        io(contexts(limits.ioThreads)),
        acceptor(*io.front()),
        pause(*io.front()),
        lanes(workers, limits.workersPerCompany, limits.heavyCalls, limits.workersKeptIdle),
        workers(limits.workers, [this] { lanes.admitWaitingCalls(); }),
        hashingWorkers(limits.hashingWorkers) {
    for (auto& context : io) busy.push_back(net::make_work_guard(*context));
    bind(site.host, site.port);
  }
  // The heavy workers end while the common ones they post to are still there.
  ~Impl() { lanes.close(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  static std::vector<std::unique_ptr<net::io_context>> contexts(std::size_t count) {
    std::vector<std::unique_ptr<net::io_context>> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(std::make_unique<net::io_context>(1));
    return out;
  }

  void bind(const std::string& host, int port) {
    auto address = host + ":" + std::to_string(port);
    boost::system::error_code ec;
    tcp::resolver resolver(*io.front());
    auto found = resolver.resolve(host, std::to_string(port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) throw std::runtime_error("cannot resolve " + address);
    auto endpoint = found.begin()->endpoint();
    acceptor.open(endpoint.protocol());
    // Lets a restart bind past connections in TIME_WAIT; a live listener still refuses us.
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint, ec);
    if (ec == net::error::address_in_use)
      throw std::runtime_error("address already in use: " + address);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot listen on " + address + ": " + ec.message());
  }

  void accept() {
    auto& context = *io[nextIo++ % io.size()];
    acceptor.async_accept(context, [this](boost::system::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors (or a transient failure): wait before trying again.
        pause.expires_after(50ms);
        pause.async_wait([this](boost::system::error_code) { accept(); });
        return;
      }
      admit(std::move(socket));
      accept();
    });
  }

  // The shares are the admission's (admission.h); a connection without a place is told so.
  void admit(tcp::socket socket) {
    auto address = peerAddress(socket);
    if (auto seat = shared.admission.admit(address, std::chrono::steady_clock::now()))
      return serveConnection(std::move(socket), shared, std::move(address), std::move(seat));
    if (shared.refusing < kMaxRefusing) refuseConnection(std::move(socket), shared);
  }
};

HttpServer::HttpServer(const Site& site, const Tables& tables, actions::Dispatcher& dispatcher,
                       store::Database& db, Services& services, Limits limits)
    : impl_(std::make_unique<Impl>(site, tables, dispatcher, db, services, limits)) {}

HttpServer::~HttpServer() = default;

int HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::uint64_t HttpServer::bodyBytesInMemory() const { return impl_->shared.bodies.used(); }

std::uint64_t HttpServer::answerBytesHeld() const { return impl_->shared.answers.used(); }

void HttpServer::run() {
  impl_->accept();
  std::vector<std::thread> others;
  {
    SignalsBlocked blocked;
    for (std::size_t i = 1; i < impl_->io.size(); ++i)
      others.emplace_back([context = impl_->io[i].get()] { context->run(); });
  }
  impl_->io.front()->run();
  for (auto& thread : others) thread.join();
  impl_->workers.join();
  impl_->hashingWorkers.join();
}

void HttpServer::stop() {
  for (auto& context : impl_->io) context->stop();
}

}  // namespace pelor::transport
