// A blocking HTTP client on libcurl for the shell's own requests (the page's native fetch and
// the updater). Certificates are always checked; only http and https are spoken, redirects
// included. Every transfer has a connect, a low-speed and a total deadline and can be cancelled.
// Run it off the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ruvedoro::ops {

using Header = std::pair<std::string, std::string>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::vector<std::uint8_t>> body;
  long maxRedirects = 20;          // 0: do not follow
  long connectTimeoutMs = 30'000;  // at most this long to connect
  long totalTimeoutMs = 600'000;   // the whole transfer
  // A transfer slower than this many bytes per second for lowSpeedSeconds is given up.
  long lowSpeedBytes = 1;
  long lowSpeedSeconds = 60;
  bool plainHttp = true;            // false: https only, redirects included
  std::function<bool()> cancelled;  // polled during the transfer; true aborts it
};

struct HttpResponse {
  long status = 0;
  std::string statusText;
  std::string url;  // after redirects
  std::vector<Header> headers;
  std::vector<std::uint8_t> body;  // left empty when a chunk handler takes the bytes
};

struct HttpError {
  std::string message;
};

// Called with each received piece of the body, and once with the length the server announced
// (-1 when it gave none) before the first piece. Returning false from either aborts.
struct HttpSink {
  std::function<bool(std::int64_t contentLength)> onLength;
  std::function<bool(std::span<const std::uint8_t>)> onChunk;
};

std::variant<HttpResponse, HttpError> http_perform(const HttpRequest& request,
                                                   const HttpSink& sink = {});

}  // namespace ruvedoro::ops
