// The page's native fetch: `fetch` registers a request, `fetch_send` performs it off the main
// thread, `fetch_read_body` streams the received body back over a channel.
#include <array>
#include <map>

#include "http_client.h"
#include "operations.h"
#include "url_pattern.h"

namespace ruvedoro::ops {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

struct Pending {
  HttpRequest request;
  std::optional<HttpResponse> response;
};

std::map<std::int64_t, Pending>& requests() {
  static std::map<std::int64_t, Pending> all;
  return all;
}

bool url_in_scope(const std::string& url, const grants::ScopeSet& scope) {
  auto matches = [&](const grants::ScopeList& list) {
    return std::any_of(list.begin(), list.end(), [&](const grants::ScopeValue& entry) {
      return entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
             grants::UrlPattern(entry["url"].get<std::string>()).matches(url);
    });
  };
  return matches(scope.allow) && !matches(scope.deny);
}

std::optional<HttpRequest> parse_request(const nlohmann::json& config) {
  if (!config.is_object() || !config.contains("url") || !config["url"].is_string())
    return std::nullopt;
  HttpRequest request;
  request.url = config["url"].get<std::string>();
  request.method = config.value("method", std::string("GET"));
  if (const auto& headers = config.value("headers", nlohmann::json()); headers.is_array()) {
    for (const auto& pair : headers)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  if (const auto& data = config.value("data", nlohmann::json()); data.is_array()) {
    std::vector<std::uint8_t> body;
    for (const auto& byte : data)
      body.push_back(static_cast<std::uint8_t>(byte.get<unsigned>() & 0xff));
    request.body = std::move(body);
  }
  if (const auto& redirects = config.value("maxRedirections", nlohmann::json());
      redirects.is_number_integer())
    request.maxRedirects = redirects.get<long>();
  if (const auto& timeout = config.value("connectTimeout", nlohmann::json());
      timeout.is_number_integer())
    request.connectTimeoutMs = timeout.get<long>();
  // `proxy` is left to the environment's proxy settings; `danger` is ignored: certificates are
  // always checked.
  return request;
}

std::optional<std::int64_t> rid_argument(const nlohmann::json& args) {
  auto it = args.find("rid");
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

void fetch(Call& call) {
  auto request = parse_request(call.args.value("clientConfig", nlohmann::json()));
  if (!request) {
    call.reply->reject("fetch needs a client configuration with a url");
    return;
  }
  if (!url_in_scope(request->url, call.decision.scope)) {
    call.reply->reject("the address is not allowed: " + request->url);
    return;
  }
  static std::int64_t nextRid = 1;
  const std::int64_t rid = nextRid++;
  requests()[rid] = Pending{std::move(*request), std::nullopt};
  call.reply->resolve(rid);
}

void fetch_send(Call& call) {
  auto rid = rid_argument(call.args);
  auto it = rid ? requests().find(*rid) : requests().end();
  if (it == requests().end()) {
    call.reply->reject("no such request");
    return;
  }
  auto reply = call.reply;
  const std::int64_t id = *rid;
  run_in_background<std::variant<HttpResponse, HttpError>>(
      [request = it->second.request] { return http_perform(request); },
      [reply, id](std::variant<HttpResponse, HttpError> result) {
        auto pending = requests().find(id);
        if (auto* error = std::get_if<HttpError>(&result); error || pending == requests().end()) {
          requests().erase(id);
          reply->reject(error ? error->message : "the request was cancelled");
          return;
        }
        auto& response = std::get<HttpResponse>(result);
        nlohmann::json headers = nlohmann::json::array();
        for (const auto& [name, value] : response.headers) headers.push_back({name, value});
        reply->resolve({{"status", response.status},
                        {"statusText", response.statusText},
                        {"url", response.url},
                        {"headers", headers},
                        {"rid", id}});
        pending->second.response = std::move(response);
      });
}

// Each message is the chunk's bytes followed by 0; the last message is [1].
void fetch_read_body(Call& call) {
  auto rid = rid_argument(call.args);
  auto channel = channel_id(call.args.value("streamChannel", nlohmann::json()));
  auto it = rid ? requests().find(*rid) : requests().end();
  if (it == requests().end() || !it->second.response || !channel) {
    call.reply->reject("no response to read");
    return;
  }
  const ViewHandle view(call.view);
  const auto& body = it->second.response->body;
  for (std::size_t at = 0; at < body.size(); at += kChunkSize) {
    const auto end = std::min(body.size(), at + kChunkSize);
    nlohmann::json message(std::vector<std::uint8_t>(body.begin() + at, body.begin() + end));
    message.push_back(0);
    send_to_channel(view, *channel, message);
  }
  send_to_channel(view, *channel, nlohmann::json::array({1}));
  requests().erase(it);
  call.reply->resolve(nullptr);
}

constexpr std::array kOperations = {
    Operation{"plugin:http|fetch", fetch},
    Operation{"plugin:http|fetch_send", fetch_send},
    Operation{"plugin:http|fetch_read_body", fetch_read_body},
};

}  // namespace

std::span<const Operation> http_operations() { return kOperations; }

}  // namespace ruvedoro::ops
