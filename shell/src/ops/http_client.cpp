/*
 * Performs one HTTP request synchronously with libcurl on the calling thread. http_perform
 * configures an easy handle from the request and connects three callbacks through a shared
 * Transfer. on_header collects the status text and headers. on_body reports the announced length
 * once, then hands body bytes to the sink or buffers them. on_progress polls the cancellation. A
 * callback that refuses sets Transfer::refused, which turns curl's resulting failure into a
 * "cancelled" error; on success the status code and final URL are read from the handle.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace ruvedoro::ops {

namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Lives on http_perform's stack for the whole of curl_easy_perform; every callback reaches it
// through its user pointer.
struct Transfer {
  HttpResponse response;
  const HttpSink* sink = nullptr;
  CURL* handle = nullptr;
  // Set by the first body piece so onLength runs at most once; when no body arrives, http_perform
  // calls onLength(0) after the transfer.
  bool lengthReported = false;
  bool refused = false;  // a sink or the cancellation ended the transfer
  const HttpRequest* request = nullptr;
};

// A response with more header lines than this is not one the shell wants.
constexpr std::size_t kMaxHeaders = 500;

// Strips trailing CR, LF and spaces and leading spaces only; tabs stay. Example: " text/html\r\n"
// becomes "text/html".
std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

// Headers of the last response only: a redirect or "100 Continue" starts a new status line.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.response.headers.clear();
    auto first = line.find(' ');
    auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    // Example: "HTTP/1.1 404 Not Found\r\n" has spaces at 8 and 12, giving "Not Found"; "HTTP/2
    // 200\r\n" has no second space and gives an empty text.
    transfer.response.statusText = second == std::string::npos ? "" : trim(line.substr(second + 1));
  } else if (transfer.response.headers.size() >= kMaxHeaders) {
    // Returning less than was passed makes curl abort with a write error; refused stays false, so
    // this is reported as a failure rather than a cancellation.
    return 0;
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    transfer.response.headers.emplace_back(trim(line.substr(0, colon)),
                                           trim(line.substr(colon + 1)));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  std::span<const std::uint8_t> chunk(bytes, size * count);
  if (!transfer.lengthReported) {
    transfer.lengthReported = true;
    curl_off_t length = -1;
    // Stays -1 when the server announced no length.
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (transfer.sink->onLength && !transfer.sink->onLength(length)) {
      transfer.refused = true;
      return 0;
    }
  }
  if (transfer.sink->onChunk) {
    // With a chunk handler, the bytes are not kept in response.body.
    if (transfer.sink->onChunk(chunk)) return chunk.size();
    transfer.refused = true;
    return 0;
  }
  transfer.response.body.insert(transfer.response.body.end(), chunk.begin(), chunk.end());
  return chunk.size();
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.request->cancelled && transfer.request->cancelled()) {
    transfer.refused = true;
    // A non-zero return makes curl stop the transfer with an error, which refused turns into
    // "cancelled".
    return 1;
  }
  return 0;
}

void global_init() {
  static std::once_flag once;
  // curl_global_init must not run concurrently, so call_once runs it a single time even when
  // several workers start requests together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::variant<HttpResponse, HttpError> http_perform(const HttpRequest& request,
                                                   const HttpSink& sink) {
  global_init();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return HttpError{"the HTTP client could not start"};
  Transfer transfer;
  transfer.sink = &sink;
  transfer.handle = handle.get();
  transfer.request = &request;
  CURL* h = handle.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // curl_slist_append returns the list head, which the unique_ptr takes back so the list is
    // freed when http_perform returns.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  const char* protocols = request.plainHttp ? "http,https" : "https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.maxRedirects);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, which matters on worker threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
  // Without progress enabled, on_progress is never called and cancelled is not polled.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // HEAD also needs NOBODY, or curl would wait for a body the server does not send.
  if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (request.body) {
    // POSTFIELDS does not copy; the body stays valid because the request outlives
    // curl_easy_perform.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  if (CURLcode code = curl_easy_perform(h); code != CURLE_OK) {
    // refused covers both a sink's refusal and cancellation, so either is reported as cancelled.
    if (transfer.refused) return HttpError{"the request was cancelled"};
    return HttpError{std::string("the request failed: ") + curl_easy_strerror(code)};
  }
  if (!transfer.lengthReported && sink.onLength && !sink.onLength(0))
    return HttpError{"the request was cancelled"};
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  // Falls back to the requested URL when curl reports none.
  transfer.response.url = effective ? effective : request.url;
  return std::move(transfer.response);
}

}  // namespace ruvedoro::ops
