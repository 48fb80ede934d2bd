/*
 * Checks a target before the shell-open operation passes it on: empty text and any white-space or
 * control character are refused, the rest is parsed with parse_url, and only a fixed list of
 * schemes is admitted.
 */
#include "open_rule.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "url_pattern.h"

namespace ruvedoro::grants {

bool may_open(std::string_view target) {
  if (target.empty() || std::any_of(target.begin(), target.end(), [](unsigned char c) {
        return std::isspace(c) || std::iscntrl(c);
      }))
    return false;
  auto url = parse_url(target);
  if (!url) return false;
  constexpr std::array<std::string_view, 3> kHierarchical = {"http", "https", "qvtprint"};
  constexpr std::array<std::string_view, 2> kOpaque = {"mailto", "tel"};
  if (std::find(kHierarchical.begin(), kHierarchical.end(), url->scheme) != kHierarchical.end())
    return url->hasAuthority && !(url->host.empty() && url->path.empty());
  if (std::find(kOpaque.begin(), kOpaque.end(), url->scheme) != kOpaque.end())
    return !url->path.empty();
  return false;
}

}  // namespace ruvedoro::grants
