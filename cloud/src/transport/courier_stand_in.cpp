/*
 * Serves the courier pages under /dev/courier/, but only when the courier service is the fake
 * platform: a grant redirect, template text, a log of issued and cancelled numbers, and a switch
 * for refusals. queryValue decodes query parameters, encoded escapes the values grant puts in its
 * redirect, and reply wraps each answer.
 */
#include "transport/courier_stand_in.h"

#include <cctype>

#include "core/crypto.h"
#include "core/errors.h"
#include "courier/fake_platform.h"
#include "services/services.h"
#include "transport/json_body.h"

namespace pelor::transport {
namespace {

// Gives the value of one hex digit in either case and -1 for any other character, which queryValue
// takes as malformed.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded value of `name` in the target's query ("" when absent or malformed).
std::string queryValue(std::string_view target, std::string_view name) {
  auto start = target.find('?');
  if (start == std::string_view::npos) return {};
  auto query = target.substr(start + 1);
  while (!query.empty()) {
    auto end = query.find('&');
    auto pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    auto eq = pair.find('=');
    // Skips pairs with another name and a bare name with no '='; the first matching pair with '='
    // decides the result, so later duplicates are never read.
    if (pair.substr(0, eq) != name || eq == std::string_view::npos) continue;
    std::string out;
    auto raw = pair.substr(eq + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '+') {
        out += ' ';
      } else if (raw[i] == '%') {
        // Both digits must lie inside the value: for "a%4" at i=1, i+2 equals the size, so the
        // whole value becomes empty.
        int high = i + 2 < raw.size() ? hexDigit(raw[i + 1]) : -1;
        int low = i + 2 < raw.size() ? hexDigit(raw[i + 2]) : -1;
        if (high < 0 || low < 0) return {};
        // For "%4a", 4*16+10 gives byte 74.
        out += static_cast<char>(high * 16 + low);
        i += 2;
      } else {
        out += raw[i];
      }
    }
    return out;
  }
  return {};
}

std::string encoded(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    // Letters, digits and "-_.~" pass unchanged; every other byte becomes %XY in upper-case hex,
    // so a space becomes %20.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Response reply(const Request& request, http::status status, std::string body, const char* type) {
  Response res{status, request.version()};
  res.set(http::field::content_type, type);
  res.body().text = std::move(body);
  return res;
}

// The grant page: straight back to `redirectUrl` with the key, a fresh access code and `ext`.
Response grant(const Request& request) {
  auto target = request.target();
  auto back = queryValue(target, "redirectUrl");
  bool web = back.starts_with("http://") || back.starts_with("https://");
  // Only absolute http or https targets of at most 2000 bytes pass, and any CR, LF or NUL is
  // refused, which keeps line breaks out of the Location header.
  if (!web || back.size() > 2000 ||
      back.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw PlatformError(400, "invalid-request", "redirectUrl");
  // Joins with '&' when the target already has a query, else with '?'.
  auto location = back + (back.find('?') == std::string::npos ? "?" : "&") +
                  "appkey=" + encoded(queryValue(target, "isvAppKey")) + "&accessCode=ac-" +
                  crypto::randomHex(8) + "&ext=" + encoded(queryValue(target, "ext"));
  auto res = reply(request, http::status::found, "", "text/plain; charset=utf-8");
  res.set(http::field::location, location);
  return res;
}

}  // namespace

std::optional<Response> courierStandIn(const Request& request, const std::string& path,
                                       Services& services) {
  if (!path.starts_with("/dev/courier/")) return std::nullopt;
  // With any other courier service, these paths get nothing, as paths outside the prefix do.
  auto* fake = dynamic_cast<courier::FakePlatform*>(services.courier.get());
  if (!fake) return std::nullopt;
  auto rest = path.substr(std::string("/dev/courier/").size());
  bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  if (get && rest == "grant") return grant(request);
  if (get && rest.starts_with("template/")) {
    // substr(9) drops "template/", leaving the template's name.
    auto text = courier::FakePlatform::templateText(rest.substr(9));
    if (!text) throw PlatformError(404, "not-found", "请求的地址不存在");
    return reply(request, http::status::ok, *text, "application/xml; charset=utf-8");
  }
  if (get && rest == "log") {
    nlohmann::json log = {{"issued", fake->issued()}, {"cancelled", fake->cancelled()}};
    return reply(request, http::status::ok, log.dump(), "application/json; charset=utf-8");
  }
  if (request.method() == http::verb::post && rest == "refuse") {
    auto body = parseBoundedJson(request.body());
    // A body that is not a JSON object gives null, which fails at once; any string, the empty one
    // included, goes to refusalNamed, and an unknown name ends in 400.
    auto name = body && body->is_object() ? body->value("refuse", nlohmann::json(""))
                                          : nlohmann::json(nullptr);
    auto refusal = name.is_string() ? courier::FakePlatform::refusalNamed(name.get<std::string>())
                                    : std::nullopt;
    if (!refusal)
      throw PlatformError(400, "invalid-request", "refuse: none, no-token, not-subscribed");
    fake->refuse(*refusal);
    return reply(request, http::status::ok, R"({"success":true})",
                 "application/json; charset=utf-8");
  }
  return std::nullopt;
}

}  // namespace pelor::transport
