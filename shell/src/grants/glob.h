// Wildcard matching shared by label, path and URL patterns.
#pragma once

#include <string>
#include <string_view>

namespace ruvedoro::grants {

// `*` matches any run of characters and `?` one character; everything else is literal. The
// caller decides what a "text" is (a whole label, one path segment, a host).
bool wildcard_match(std::string_view pattern, std::string_view text);

// A window or web-view label pattern, matched against the whole label.
class LabelGlob {
 public:
  explicit LabelGlob(std::string pattern) : pattern_(std::move(pattern)) {}
  bool matches(std::string_view label) const { return wildcard_match(pattern_, label); }
  const std::string& pattern() const { return pattern_; }

 private:
  std::string pattern_;
};

}  // namespace ruvedoro::grants
