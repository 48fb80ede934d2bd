#include "transport/connection.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>

namespace pelor::transport {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

constexpr std::uint32_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kReadChunk = 4096;
// A refused peer may still be sending: its bytes are read and dropped for a while before
// closing, so that a client which reads only after sending sees the answer, not a reset.
// Past these bounds the connection is simply closed.
constexpr auto kLinger = 3s;
constexpr std::size_t kMaxLingerBytes = 8 * 1024 * 1024;
const char* const kBusyMessage = "服务器繁忙, 请稍后重试";

bool carriesToken(const RequestHeader& header) {
  auto token = header.find("token");
  return token != header.end() && !token->value().empty();
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Without a seat the connection is only told that the server is busy.
  Connection(tcp::socket socket, ConnectionShared& shared, std::string address,
             std::unique_ptr<Admission::Seat> seat)
      : peer_(std::move(address)),
        stream_(std::move(socket)),
        shared_(shared),
        seat_(std::move(seat)),
        lease_(shared.bodies),
        answerLease_(shared.answers) {
    if (!seat_) ++shared_.refusing;
  }
  ~Connection() {
    if (!seat_) --shared_.refusing;
  }

  void start() {
    // Holds no reference: the connection must never end under the admission's lock.
    seat_->closeWith([weak = weak_from_this(), executor = stream_.get_executor()] {
      net::post(executor, [weak] {
        if (auto self = weak.lock()) self->close();
      });
    });
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->awaitRequest(self->shared_.limits.headerDeadline);
    });
  }

  void refuseConnection() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->refuseBusy(false); });
  }

 private:
  // How long `bytes` take at the minimum rate.
  std::chrono::microseconds atMinimumRate(std::uint64_t bytes) const {
    return std::chrono::microseconds(bytes * 1'000'000 /
                                     std::max<std::uint64_t>(shared_.limits.minBytesPerSecond, 1));
  }

  std::chrono::steady_clock::duration timeFor(std::uint64_t bytes) const {
    return shared_.limits.headerDeadline + atMinimumRate(bytes);
  }

  // Waits for the first byte of the next request: a silent peer is dropped after `timeout`.
  void awaitRequest(std::chrono::steady_clock::duration timeout) {
    seat_->waiting(std::chrono::steady_clock::now());
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_after(timeout);
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHeader();
                            });
  }

  // The whole header must arrive within one deadline, however it is trickled.
  void readHeader() {
    header_.emplace();
    header_->header_limit(kMaxHeaderBytes);
    header_->body_limit(boost::none);  // the route's limit is applied once the header is read
    stream_.expires_after(shared_.limits.headerDeadline);
    http::async_read_header(
        stream_, buffer_, *header_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (!seat_->serving()) return close();  // its place went to a newcomer meanwhile
    if (ec == http::error::header_limit)
      return refuse(nullptr, http::status::request_header_fields_too_large, "bad-request",
                    "请求头过大");
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
        ec == net::error::connection_reset)
      return close();
    if (ec) return refuse(nullptr, http::status::bad_request, "bad-request", "请求错误");

    body_.emplace(std::move(*header_));
    header_.reset();
    const auto& header = body_->get().base();
    plan_ = shared_.router.plan(header);
    if (body_->content_length() && *body_->content_length() > plan_.limit) return refuseTooLarge();
    body_->body_limit(plan_.limit);  // also binds chunked bodies, chunk by chunk
    bool reserved = seat_->reserved() && !trusted_;
    if (!plan_.sessionFirst && !reserved) return continueBody();
    // The token is checked before a byte of the body is read: uploads need a session, and so
    // does a connection in the places kept for signed-in callers, which its account and
    // company then hold until it closes, whatever tokens its later requests carry.
    shared_.workers.post([self = shared_from_this(), reserved, header = RequestHeader(header)] {
      if (reserved && !self->claimReserved(header))
        return self->deliver(
            self->shared_.router.failure(&header, http::status::service_unavailable, "server-busy",
                                         kBusyMessage),
            false);
      if (self->plan_.sessionFirst)
        if (auto refusal = self->shared_.router.refuseWithoutSession(header))
          return self->deliver(std::move(*refusal), false);
      net::post(self->stream_.get_executor(), [self] { self->continueBody(); });
    });
  }

  bool claimReserved(const RequestHeader& header) {
    auto holder = shared_.router.sessionHolder(header);
    if (!holder || !seat_->claim(holder->userId, holder->companyId)) return false;
    trusted_ = true;
    return true;
  }

  // Tells a client that waits for it to send the body; then reads it.
  void continueBody() {
    auto expect = body_->get().find(http::field::expect);
    if (expect == body_->get().end() || !beast::iequals(expect->value(), "100-continue"))
      return readBody();
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    stream_.expires_after(shared_.limits.headerDeadline);
    net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->close();
                       self->readBody();
                     });
  }

  // Reads the body piece by piece under one deadline, which its announced length sets at the
  // minimum rate (a chunked body's is the route's limit); each piece takes its share of the
  // budget for bodies in memory as it arrives.
  void readBody() {
    bodyStart_ = std::chrono::steady_clock::now();
    bodyRead_ = 0;
    stream_.expires_after(timeFor(body_->content_length().value_or(plan_.limit)));
    readMore();
  }

  void readMore() {
    if (body_->is_done()) return onBody();
    // A body that falls behind the minimum rate serves nobody: it waits on its peer from when
    // its next byte was due, and makes way for a newcomer like an idle connection.
    seat_->waiting(bodyStart_ + atMinimumRate(bodyRead_));
    http::async_read_some(stream_, buffer_, *body_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->onBodyError(ec);
                            if (!self->lease_.grow(n)) return self->refuseBusy(true);
                            self->bodyRead_ += n;
                            self->readMore();
                          });
  }

  void onBodyError(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuseTooLarge();
    if (ec == beast::error::timeout || ec == net::error::eof ||
        ec == net::error::connection_reset || ec == net::error::operation_aborted)
      return close();
    refuse(&body_->get().base(), http::status::bad_request, "bad-request", "请求错误");
  }

  // Calls that touch neither the store nor the disk are answered here on the connection's
  // thread; the others on a worker, which also sends the answer.
  void onBody() {
    if (!seat_->serving()) return close();  // its place went to a newcomer meanwhile
    auto request = body_->release();
    body_.reset();
    if (shared_.router.quick(request)) {
      auto handled = shared_.router.handle(request, peer_, Lane::Common);
      if (auto* response = std::get_if<Response>(&handled)) {
        lease_.release();
        return deliver(std::move(*response), request.keep_alive());
      }
    }
    answerOn({Lane::Common, {}}, std::move(request), std::move(lease_));
  }

  // A call waiting for its company's place waits in the company's lane, holding no worker.
  void answerOn(Elsewhere lane, Request request, BodyLease lease) {
    Task task([self = shared_from_this(), lane = lane.lane, request = std::move(request),
               lease = std::move(lease)]() mutable {
      auto handled = self->shared_.router.handle(request, self->peer_, lane);
      if (auto* elsewhere = std::get_if<Elsewhere>(&handled))
        return self->answerOn(std::move(*elsewhere), std::move(request), std::move(lease));
      lease.release();
      // Once a request has carried a valid session the connection keeps the long idle time.
      if (!self->trusted_ && carriesToken(request))
        self->trusted_ = self->shared_.router.sessionHolder(request).has_value();
      self->deliver(std::get<Response>(std::move(handled)), request.keep_alive());
    });
    switch (lane.lane) {
      case Lane::Hashing:
        return shared_.hashingWorkers.post(std::move(task));
      case Lane::Turn:
        return shared_.lanes.wait(lane.ask, std::move(task));
      case Lane::Common:
        return shared_.workers.post(std::move(task));
    }
  }

  void refuseTooLarge() {
    refuse(&body_->get().base(), http::status::payload_too_large, "payload-too-large",
           "请求数据过大");
  }

  // Answers a request the transport will not serve, then closes the connection.
  void refuse(const RequestHeader* header, http::status status, const char* code,
              const char* message) {
    lease_.release();
    auto response = shared_.router.failure(header, status, code, message);
    response.prepare_payload();
    deliver(std::move(response), false);
  }

  void refuseBusy(bool readingBody) {
    refuse(readingBody ? &body_->get().base() : nullptr, http::status::service_unavailable,
           "server-busy", kBusyMessage);
  }

  // Runs on the connection's thread or on the worker that made the answer; either way no
  // operation is pending on the stream, so this thread alone owns it. As much of the answer as
  // the socket takes at once goes out from here, straight to the client; what is left, and
  // the wait for the next request, are done on the connection's thread.
  void deliver(Response response, bool keepAlive) {
    response.keep_alive(keepAlive);
    response_ = std::move(response);
    serializer_.emplace(*response_);
    bool failed = !sendAtOnce();
    auto next = [self = shared_from_this(), failed, keepAlive] {
      if (failed) return self->close();
      self->sendRest(keepAlive);
    };
    if (onOwnThread()) return next();
    net::post(stream_.get_executor(), std::move(next));
  }

  bool onOwnThread() {
    auto executor = stream_.get_executor();  // target() points into it
    auto* context = executor.target<net::io_context::executor_type>();
    return context && context->running_in_this_thread();
  }

  // Writes without waiting, touching nothing but the socket's descriptor; false on a broken
  // connection.
  bool sendAtOnce() {
    constexpr std::size_t kPieces = 32;
    auto fd = stream_.socket().native_handle();
    bool broken = false, full = false;
    while (!serializer_->is_done() && !broken && !full) {
      beast::error_code ec;
      serializer_->next(ec, [&](beast::error_code&, const auto& buffers) {
        std::array<iovec, kPieces> pieces{};
        std::size_t count = 0;
        for (auto it = net::buffer_sequence_begin(buffers);
             it != net::buffer_sequence_end(buffers) && count < kPieces; ++it) {
          net::const_buffer piece(*it);
          pieces[count++] = {const_cast<void*>(piece.data()), piece.size()};
        }
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = count;
        auto sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
          full = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
          broken = !full;
          return;
        }
        serializer_->consume(static_cast<std::size_t>(sent));
      });
      broken = broken || ec;
    }
    return !broken;
  }

  // The rest goes out as the reader takes it: what the answer keeps in memory meanwhile counts
  // against the budget for slow readers, each piece must find room in the socket within the
  // stall time, and the whole within the time its size allows.
  void sendRest(bool keepAlive) {
    if (serializer_->is_done()) return sent(keepAlive);
    if (!answerLease_.grow(response_->body().heldBytes())) return close();
    writeDeadline_ = std::chrono::steady_clock::now() + timeFor(response_->body().size());
    writeMore(keepAlive);
  }

  void writeMore(bool keepAlive) {
    if (serializer_->is_done()) return sent(keepAlive);
    auto now = std::chrono::steady_clock::now();
    if (now >= writeDeadline_) return close();
    stream_.expires_after(std::min<std::chrono::steady_clock::duration>(shared_.limits.stallTimeout,
                                                                        writeDeadline_ - now));
    http::async_write_some(
        stream_, *serializer_,
        [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
          if (ec) return self->close();
          self->writeMore(keepAlive);
        });
  }

  void sent(bool keepAlive) {
    serializer_.reset();
    response_.reset();
    answerLease_.release();
    if (!keepAlive) return linger();
    awaitRequest(trusted_ ? shared_.limits.idleTimeout : shared_.limits.anonymousIdleTimeout);
  }

  void linger() {
    // Draining serves nobody: its place may go to a newcomer like an idle one's.
    if (seat_) seat_->waiting(std::chrono::steady_clock::now());
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    lingered_ = 0;
    stream_.expires_after(kLinger);
    drain();
  }

  void drain() {
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->lingered_ += n;
                              if (ec || self->lingered_ > kMaxLingerBytes) return self->close();
                              self->drain();
                            });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    answerLease_.release();
  }

  const std::string peer_;
  beast::tcp_stream stream_;
  ConnectionShared& shared_;
  const std::unique_ptr<Admission::Seat> seat_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> body_;
  BodyPlan plan_{0, false};
  std::optional<Response> response_;
  std::optional<http::serializer<false, AnswerBody>> serializer_;
  std::atomic<bool> trusted_{false};  // a request on it carried a valid session
  BodyLease lease_;
  BodyLease answerLease_;
  std::chrono::steady_clock::time_point bodyStart_, writeDeadline_;
  std::uint64_t bodyRead_ = 0;
  std::size_t lingered_ = 0;
};

}  // namespace

std::string peerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  auto address = socket.remote_endpoint(ec).address();
  if (ec) return "";
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

void serveConnection(tcp::socket socket, ConnectionShared& shared, std::string address,
                     std::unique_ptr<Admission::Seat> seat) {
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);  // small answers must not wait for an ACK
  std::make_shared<Connection>(std::move(socket), shared, std::move(address), std::move(seat))
      ->start();
}

void refuseConnection(tcp::socket socket, ConnectionShared& shared) {
  auto address = peerAddress(socket);
  std::make_shared<Connection>(std::move(socket), shared, std::move(address), nullptr)
      ->refuseConnection();
}

}  // namespace pelor::transport
