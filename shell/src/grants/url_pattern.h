// URL patterns for remote grant contexts ("https://*") and HTTP scopes ("http://*:*",
// "blob:http://*:*", "app://localhost").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ruvedoro::grants {

// A URL split into the parts the patterns look at. A "blob:" URL keeps its inner URL.
struct ParsedUrl {
  std::string scheme;  // lower case, without ':'
  std::string host;    // lower case; empty for URLs without an authority
  std::string port;    // as written; empty when absent
  std::string path;    // path, query and fragment
  std::string inner;   // for blob: the URL after "blob:"
  bool hasAuthority = false;
};

std::optional<ParsedUrl> parse_url(std::string_view url);

// "scheme://*" and "scheme://**" admit every URL of the scheme; "scheme://host[:port][/path]"
// matches each given part by wildcard (an omitted port or path admits any); "blob:<pattern>"
// matches a blob URL whose inner URL matches <pattern>.
class UrlPattern {
 public:
  // Throws std::invalid_argument when the pattern has no scheme.
  explicit UrlPattern(std::string pattern);
  bool matches(std::string_view url) const;
  const std::string& pattern() const { return pattern_; }

 private:
  bool matches_parsed(const ParsedUrl& url) const;

  std::string pattern_;
  std::string scheme_;
  bool anyRest_ = false;
  std::string host_, port_, path_;
  bool hasPort_ = false, hasPath_ = false;
  std::shared_ptr<const UrlPattern> inner_;
};

// True when `url` belongs to `origin` ("scheme://host[:port]"), the page's own origin.
bool same_origin(std::string_view url, std::string_view origin);

}  // namespace ruvedoro::grants
