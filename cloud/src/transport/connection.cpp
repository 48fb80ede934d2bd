#include "transport/connection.h"

#include <boost/asio/dispatch.hpp>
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

std::string peerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  auto address = socket.remote_endpoint(ec).address();
  if (ec) return "";
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ConnectionShared& shared, std::atomic<std::size_t>& count)
      : peer_(peerAddress(socket)), stream_(std::move(socket)), shared_(shared), count_(count) {
    ++count_;
  }
  ~Connection() { --count_; }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->awaitRequest(self->shared_.limits.headerDeadline);
    });
  }

  void refuseBusy() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->refuse(nullptr, http::status::service_unavailable, "server-busy", kBusyMessage);
    });
  }

 private:
  std::chrono::steady_clock::duration timeFor(std::uint64_t bytes) const {
    const auto& limits = shared_.limits;
    return limits.headerDeadline +
           1s * (bytes / std::max<std::uint64_t>(limits.minBytesPerSecond, 1));
  }

  // Waits for the first byte of the next request: a silent peer is dropped after `timeout`.
  void awaitRequest(std::chrono::steady_clock::duration timeout) {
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
    if (!plan_.sessionFirst) return continueBody();
    net::post(shared_.workers, [self = shared_from_this(), header = RequestHeader(header)] {
      auto refusal = self->shared_.router.refuseWithoutSession(header);
      net::post(self->stream_.get_executor(), [self, refusal = std::move(refusal)]() mutable {
        if (refusal) return self->send(std::move(*refusal), false);
        self->continueBody();
      });
    });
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

  void readBody() {
    stream_.expires_after(timeFor(plan_.limit));
    http::async_read(
        stream_, buffer_, *body_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuseTooLarge();
    if (ec == beast::error::timeout || ec == net::error::eof || ec == net::error::connection_reset)
      return close();
    if (ec)
      return refuse(&body_->get().base(), http::status::bad_request, "bad-request", "请求错误");
    // The answer is written from the connection's own thread: the stream's timer handlers run
    // there too, so nothing else may touch the stream.
    net::post(shared_.workers, [self = shared_from_this(), request = body_->release()] {
      auto response = self->shared_.router.handle(request, self->peer_);
      bool keepAlive = request.keep_alive();
      net::post(self->stream_.get_executor(),
                [self, response = std::move(response), keepAlive]() mutable {
                  self->send(std::move(response), keepAlive);
                });
    });
    body_.reset();
  }

  void refuseTooLarge() {
    refuse(&body_->get().base(), http::status::payload_too_large, "payload-too-large",
           "请求数据过大");
  }

  // Answers a request the transport will not serve, then closes the connection.
  void refuse(const RequestHeader* header, http::status status, const char* code,
              const char* message) {
    auto response = shared_.router.failure(header, status, code, message);
    response.prepare_payload();
    send(std::move(response), false);
  }

  void send(Response response, bool keepAlive) {
    response.keep_alive(keepAlive);
    response_ = std::move(response);
    stream_.expires_after(timeFor(response_->body().size()));
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                        self->response_.reset();
                        if (ec) return self->close();
                        if (!keepAlive) return self->linger();
                        self->awaitRequest(self->shared_.limits.idleTimeout);
                      });
  }

  void linger() {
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
  }

  const std::string peer_;
  beast::tcp_stream stream_;
  ConnectionShared& shared_;
  std::atomic<std::size_t>& count_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> body_;
  BodyPlan plan_{0, false};
  std::optional<Response> response_;
  std::size_t lingered_ = 0;
};

}  // namespace

void serveConnection(tcp::socket socket, ConnectionShared& shared) {
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);  // small answers must not wait for an ACK
  std::make_shared<Connection>(std::move(socket), shared, shared.open)->start();
}

void refuseConnection(tcp::socket socket, ConnectionShared& shared) {
  std::make_shared<Connection>(std::move(socket), shared, shared.refusing)->refuseBusy();
}

}  // namespace pelor::transport
