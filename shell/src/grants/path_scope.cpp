#include "path_scope.h"

#include <algorithm>

#include "glob.h"

namespace ruvedoro::grants {

namespace fs = std::filesystem;

// Walks the text one segment at a time: "/a/./b//../c" keeps a, pushes and then pops b, keeps c,
// and gives "/a/c".
std::optional<fs::path> normalise_absolute(std::string_view text) {
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  // The <= also takes the segment after the final '/'. For a trailing '/' that segment is empty
  // and is skipped.
  while (start <= text.size()) {
    auto end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view segment = text.substr(start, end - start);
    if (segment == "..") {
      // A ".." with nothing left to pop, as in "/..", rejects the path instead of stopping at the
      // root.
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  fs::path out("/");
  for (auto segment : segments) out /= fs::path(std::string(segment));
  return out;
}

fs::path resolve_links(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  return error ? path : resolved;
}

namespace {

bool match_segments(fs::path::const_iterator p, fs::path::const_iterator pEnd,
                    fs::path::const_iterator s, fs::path::const_iterator sEnd) {
  for (; p != pEnd; ++p, ++s) {
    if (p->native() == "**") {
      for (auto rest = s;; ++rest) {
        if (match_segments(std::next(p), pEnd, rest, sEnd)) return true;
        if (rest == sEnd) return false;
      }
    }
    if (s == sEnd || !wildcard_match(p->native(), s->native())) return false;
  }
  return s == sEnd;
}

}  // namespace

bool path_glob_match(const fs::path& pattern, const fs::path& path) {
  return match_segments(pattern.begin(), pattern.end(), path.begin(), path.end());
}

PathScope::PathScope(const ScopeSet& scope, const BaseDirs& dirs)
    : allow_(compile(scope.allow, dirs)), deny_(compile(scope.deny, dirs)) {}

std::vector<PathScope::Entry> PathScope::compile(const ScopeList& values, const BaseDirs& dirs) {
  std::vector<Entry> out;
  for (const auto& value : values) {
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string()) continue;
    const std::string pattern = value["path"].get<std::string>();
    if (pattern.empty() || pattern[0] != '$') continue;  // every entry is rooted in a variable
    auto slash = pattern.find('/');
    auto folder = dirs.resolve(std::string_view(pattern).substr(0, slash));
    if (!folder) continue;  // an unknown or unset folder admits and denies nothing
    auto base = normalise_absolute(folder->string());
    if (!base) continue;
    Entry entry{resolve_links(*base), {}};
    if (slash != std::string::npos) entry.tail = fs::path(pattern.substr(slash + 1));
    out.push_back(std::move(entry));
  }
  return out;
}

bool PathScope::matches(const Entry& entry, const fs::path& resolved) {
  auto rel = resolved.begin();
  for (const auto& part : entry.base) {
    // Whole segments are compared, so a base of "/data" is no prefix of "/database".
    if (rel == resolved.end() || *rel != part) return false;
    ++rel;
  }
  return match_segments(entry.tail.begin(), entry.tail.end(), rel, resolved.end());
}

bool PathScope::denies_resolved(const fs::path& resolved) const {
  return std::any_of(deny_.begin(), deny_.end(),
                     [&](const Entry& entry) { return matches(entry, resolved); });
}

bool PathScope::admits_resolved(const fs::path& resolved) const {
  return !denies_resolved(resolved) &&
         std::any_of(allow_.begin(), allow_.end(),
                     [&](const Entry& entry) { return matches(entry, resolved); });
}

std::optional<fs::path> PathScope::admit(std::string_view path) const {
  auto normal = normalise_absolute(path);
  if (!normal) return std::nullopt;
  // The check runs after symlink resolution, so a link inside an allowed folder is judged by where
  // it points.
  fs::path resolved = resolve_links(*normal);
  if (!admits_resolved(resolved)) return std::nullopt;
  return resolved;
}

}  // namespace ruvedoro::grants
