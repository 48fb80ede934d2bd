// The page's native fetch: `fetch` registers a request, `fetch_send` performs it on the worker
// pool with the body spooled to an anonymous temporary file, `fetch_read_body` streams that file
// back over a channel as Uint8Array pieces, and the two cancel operations stop either stage.
// Records are dropped once read, cancelled or failed, when their page is gone, and beyond a
// fixed number, so a page cannot make the shell keep requests forever.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>

#include "app/worker_pool.h"
#include "http_client.h"
#include "operations.h"
#include "url_pattern.h"

namespace ruvedoro::ops {

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::size_t kMaxRecords = 32;
constexpr std::uint64_t kMaxBodyBytes = 512ull << 20;
constexpr std::size_t kMaxRequestBody = 64u << 20;
constexpr auto kIdleLifetime = std::chrono::minutes(10);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using SpoolFile = std::unique_ptr<std::FILE, FileCloser>;

struct Record {
  Record(HttpRequest r, ViewHandle v) : request(std::move(r)), view(std::move(v)) {}
  HttpRequest request;
  ViewHandle view;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<SpoolFile> body;  // once the response is in
  bool busy = false;                // being sent or read
  std::chrono::steady_clock::time_point touched = std::chrono::steady_clock::now();
};

bool url_in_scope(const std::string& url, const grants::ScopeSet& scope) {
  auto matches = [&](const grants::ScopeList& list) {
    return std::any_of(list.begin(), list.end(), [&](const grants::ScopeValue& entry) {
      return entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
             grants::UrlPattern(entry["url"].get<std::string>()).matches(url);
    });
  };
  return matches(scope.allow) && !matches(scope.deny);
}

std::optional<long> positive_ms(const nlohmann::json& config, const char* name, long limit) {
  auto value = integer_arg(config, name);
  if (!value || *value <= 0) return std::nullopt;
  return static_cast<long>(std::min<std::int64_t>(*value, limit));
}

std::optional<HttpRequest> parse_request(const nlohmann::json& config) {
  auto url = string_arg(config, "url");
  if (!url) return std::nullopt;
  HttpRequest request;
  request.url = *url;
  request.method = string_arg(config, "method").value_or("GET");
  if (auto headers = config.find("headers"); headers != config.end() && headers->is_array()) {
    for (const auto& pair : *headers)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  if (auto data = config.find("data"); data != config.end() && data->is_array()) {
    if (data->size() > kMaxRequestBody) return std::nullopt;
    std::vector<std::uint8_t> body;
    body.reserve(data->size());
    for (const auto& byte : *data) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return std::nullopt;
      body.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    request.body = std::move(body);
  }
  if (auto redirects = integer_arg(config, "maxRedirections"))
    request.maxRedirects = static_cast<long>(std::clamp<std::int64_t>(*redirects, 0, 20));
  if (auto timeout = positive_ms(config, "connectTimeout", request.connectTimeoutMs))
    request.connectTimeoutMs = *timeout;
  // `proxy` is left to the environment's proxy settings; `danger` is ignored: certificates are
  // always checked.
  return request;
}

nlohmann::json response_json(const HttpResponse& response, std::int64_t rid) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : response.headers) headers.push_back({name, value});
  return {{"status", response.status},
          {"statusText", response.statusText},
          {"url", response.url},
          {"headers", headers},
          {"rid", rid}};
}

class HttpService final : public OpsService {
 public:
  HttpService() : OpsService("http") {}
  ~HttpService() override {
    for (auto& [rid, record] : *records_) *record.cancelled = true;
  }

  bool handle(Call& call) override {
    const std::string_view op = std::string_view(call.wireName).substr(call.wireName.find('|') + 1);
    if (op == "fetch") return fetch(call), true;
    if (op == "fetch_send") return send(call), true;
    if (op == "fetch_read_body") return read_body(call), true;
    if (op == "fetch_cancel" || op == "fetch_cancel_body") return cancel(call), true;
    return false;
  }

 private:
  using Records = std::map<std::int64_t, Record>;

  // Records of pages that are gone, idle ones past their lifetime, then the oldest idle ones
  // beyond the limit.
  void prune() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(*records_, [&](auto& entry) {
      auto& record = entry.second;
      const bool drop =
          !record.view.lock() || (!record.busy && now - record.touched > kIdleLifetime);
      if (drop) *record.cancelled = true;
      return drop;
    });
    for (auto it = records_->begin(); records_->size() >= kMaxRecords && it != records_->end();)
      it = it->second.busy ? std::next(it) : records_->erase(it);
  }

  Record* find(const Call& call) {
    auto rid = integer_arg(call.args, "rid");
    auto it = rid ? records_->find(*rid) : records_->end();
    return it == records_->end() ? nullptr : &it->second;
  }

  void fetch(Call& call) {
    auto request = parse_request(call.args.value("clientConfig", nlohmann::json()));
    if (!request) return call.reply->reject("fetch needs a client configuration with a url");
    if (!url_in_scope(request->url, call.decision.scope))
      return call.reply->reject("the address is not allowed: " + request->url);
    prune();
    if (records_->size() >= kMaxRecords) return call.reply->reject("too many open requests");
    const std::int64_t rid = nextRid_++;
    records_->emplace(rid, Record(std::move(*request), ViewHandle(call.view)));
    call.reply->resolve(rid);
  }

  void send(Call& call) {
    Record* record = find(call);
    if (!record || record->busy || record->body) return call.reply->reject("no such request");
    record->busy = true;
    const std::int64_t rid = *integer_arg(call.args, "rid");
    auto cancelled = record->cancelled;
    HttpRequest request = record->request;
    request.cancelled = [cancelled] { return cancelled->load() || worker_pool().stopping(); };
    using Result = std::pair<std::variant<HttpResponse, HttpError>, std::shared_ptr<SpoolFile>>;
    auto reply = call.reply;
    run_in_background<Result>(
        reply,
        [request = std::move(request)]() -> Result {
          auto spool = std::make_shared<SpoolFile>(std::tmpfile());
          if (!*spool) return {HttpError{"no room for the response body"}, nullptr};
          std::uint64_t received = 0;
          HttpSink sink{[](std::int64_t length) {
                          return length <= static_cast<std::int64_t>(kMaxBodyBytes);
                        },
                        [&](std::span<const std::uint8_t> chunk) {
                          received += chunk.size();
                          return received <= kMaxBodyBytes &&
                                 std::fwrite(chunk.data(), 1, chunk.size(), spool->get()) ==
                                     chunk.size();
                        }};
          auto result = http_perform(request, sink);
          return {std::move(result), spool};
        },
        [records = std::weak_ptr(records_), reply, rid](Result result) {
          auto all = records.lock();
          auto it = all ? all->find(rid) : Records::iterator();
          if (!all || it == all->end()) return reply->reject("the request was cancelled");
          if (auto* error = std::get_if<HttpError>(&result.first)) {
            all->erase(it);
            return reply->reject(error->message);
          }
          it->second.busy = false;
          it->second.body = result.second;
          it->second.touched = std::chrono::steady_clock::now();
          reply->resolve(response_json(std::get<HttpResponse>(result.first), rid));
        });
  }

  // Each message is the piece's bytes followed by 0; the last message is [1]. The worker reads
  // and encodes; the main thread only hands each script to the page, one at a time.
  void read_body(Call& call) {
    Record* record = find(call);
    auto channel = channel_id(call.args.value("streamChannel", nlohmann::json()));
    if (!record || !record->body || record->busy || !channel)
      return call.reply->reject("no response to read");
    record->busy = true;
    const std::int64_t rid = *integer_arg(call.args, "rid");
    auto body = record->body;
    auto cancelled = record->cancelled;
    const ViewHandle view(call.view);
    auto reply = call.reply;
    run_in_background<bool>(
        reply,
        [body, cancelled, view, channel = *channel] {
          std::rewind(body->get());
          std::vector<std::uint8_t> piece(kChunkSize);
          for (;;) {
            if (cancelled->load() || worker_pool().stopping()) return false;
            const std::size_t n = std::fread(piece.data(), 1, piece.size(), body->get());
            if (n == 0) break;
            if (!hand_to_page(view, encode_channel_bytes(channel, {piece.data(), n}, 0)))
              return false;
          }
          return hand_to_page(view, encode_channel_bytes(channel, {}, 1));
        },
        [records = std::weak_ptr(records_), reply, rid](bool complete) {
          if (auto all = records.lock()) all->erase(rid);
          if (complete) return reply->resolve(nullptr);
          reply->reject("reading the body was cancelled");
        });
  }

  // Runs the script on the main thread and waits until it has been handed over, so a large
  // body is never queued whole. False when the process is exiting meanwhile.
  static bool hand_to_page(const ViewHandle& view, std::string script) {
    auto handed = std::make_shared<std::promise<void>>();
    auto done = handed->get_future();
    run_on_main([view, script = std::move(script), handed] {
      send_script(view, script);
      handed->set_value();
    });
    while (done.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
      if (worker_pool().stopping()) return false;
    return true;
  }

  // fetch_cancel stops a request still in flight; fetch_cancel_body stops reading its body.
  // Either way the record is gone.
  void cancel(Call& call) {
    if (auto rid = integer_arg(call.args, "rid")) {
      if (auto it = records_->find(*rid); it != records_->end()) {
        *it->second.cancelled = true;
        if (!it->second.busy) records_->erase(it);
      }
    }
    call.reply->resolve(nullptr);
  }

  // Shared with answers still on their way, which may outlive the service.
  std::shared_ptr<Records> records_ = std::make_shared<Records>();
  std::int64_t nextRid_ = 1;
};

}  // namespace

std::unique_ptr<OpsService> make_http_service() { return std::make_unique<HttpService>(); }

}  // namespace ruvedoro::ops
