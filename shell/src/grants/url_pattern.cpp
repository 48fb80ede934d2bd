/*
 * Matches URLs against patterns. parse_url splits a URL into a lower-cased scheme and host, a
 * port, and the rest as path. Each UrlPattern splits its own text the same way once, at
 * construction. matches_parsed compares the scheme exactly and the host, port and path by
 * wildcard, and a blob pattern holds a nested pattern for the inner URL. same_origin compares two
 * parsed URLs part by part, without wildcards.
 */
#include "url_pattern.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "glob.h"

namespace ruvedoro::grants {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// Splits "host[:port]" (userinfo already removed); IPv6 literals keep their brackets.
void split_host_port(std::string_view authority, std::string& host, std::string& port) {
  auto colon = authority.rfind(':');
  auto bracket = authority.rfind(']');
  // The last ':' splits off a port only when it lies after the last ']'. "[::1]:8080" gives host
  // "[::1]" and port "8080", while "[::1]" keeps no port.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = lower(authority.substr(0, colon));
    port = std::string(authority.substr(colon + 1));
  } else {
    host = lower(authority);
    port.clear();
  }
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || !valid_scheme(url.substr(0, colon))) return std::nullopt;
  // Any space, control character or DEL anywhere rejects the whole URL.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return std::nullopt;
  ParsedUrl out;
  out.scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (out.scheme == "blob") {
    out.inner = std::string(rest);
    return out;
  }
  // Without "//" there is no authority: "mailto:x" gives path "x" and leaves hasAuthority false.
  if (rest.substr(0, 2) != "//") {
    out.path = std::string(rest);
    return out;
  }
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  split_host_port(authority, out.host, out.port);
  out.path = end == std::string_view::npos ? "" : std::string(rest.substr(end));
  out.hasAuthority = true;
  return out;
}

UrlPattern::UrlPattern(std::string pattern) : pattern_(std::move(pattern)) {
  std::string_view text = pattern_;
  auto colon = text.find(':');
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon)))
    throw std::invalid_argument("URL pattern without a scheme: " + pattern_);
  scheme_ = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  // Only a blob pattern may lack "//". Its rest is compiled as a pattern of its own, which throws
  // in turn when invalid.
  if (rest.substr(0, 2) != "//") {
    if (scheme_ != "blob")
      throw std::invalid_argument("URL pattern without an authority: " + pattern_);
    inner_ = std::make_shared<const UrlPattern>(std::string(rest));
    return;
  }
  rest.remove_prefix(2);
  if (rest == "*" || rest == "**") {
    anyRest_ = true;
    return;
  }
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string port;
  split_host_port(authority, host_, port);
  hasPort_ = authority.find(':') != std::string_view::npos;
  port_ = port;
  hasPath_ = slash != std::string_view::npos;
  if (hasPath_) path_ = std::string(rest.substr(slash));
}

bool UrlPattern::matches(std::string_view url) const {
  auto parsed = parse_url(url);
  return parsed && matches_parsed(*parsed);
}

bool UrlPattern::matches_parsed(const ParsedUrl& url) const {
  if (url.scheme != scheme_) return false;
  if (anyRest_) return true;
  if (inner_) return inner_->matches(url.inner);
  // A pattern with a host never matches a URL without an authority.
  if (!url.hasAuthority) return false;
  if (!wildcard_match(host_, url.host)) return false;
  if (hasPort_ && !wildcard_match(port_, url.port)) return false;
  if (!hasPort_ && !url.port.empty()) return false;
  return !hasPath_ || wildcard_match(path_, url.path);
}

bool same_origin(std::string_view url, std::string_view origin) {
  auto page = parse_url(url);
  auto own = parse_url(origin);
  // This is plain string equality: both texts must parse, and the page URL must have an authority.
  return page && own && page->hasAuthority && page->scheme == own->scheme &&
         page->host == own->host && page->port == own->port;
}

}  // namespace ruvedoro::grants
