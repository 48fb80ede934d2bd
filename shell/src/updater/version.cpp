/*
 * Parses semantic-version strings into Version and orders them by semantic-versioning precedence.
 * parse_version strips a leading v and any build metadata, splits the core and the pre-release
 * part on dots, and rejects leading zeros in numeric parts. compare_identifier and operator<=>
 * then rank the pre-release identifiers. to_string writes the core and pre-release back, without
 * the v or metadata.
 */
#include "version.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <tuple>

namespace ruvedoro::updater {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::optional<unsigned long> parse_number(std::string_view text) {
  // "01" is rejected while "0" is accepted. from_chars also rejects values too large for unsigned
  // long.
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "1..2" gives three parts with an empty middle one, which parse_number
// rejects, and "" gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool valid_identifier(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(),
                                    [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Numeric identifiers are compared by length, then as text, with no conversion. This is correct
// because parsing rejects leading zeros: "10" outranks "9" by length.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool numericA = all_digits(a), numericB = all_digits(b);
  if (numericA && numericB) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (numericA != numericB)
    return numericA ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      c != 0)
    return c;
  // a release ranks above its own pre-releases
  if (pre.empty() != other.pre.empty())
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < std::min(pre.size(), other.pre.size()); ++i)
    if (auto c = compare_identifier(pre[i], other.pre[i]); c != 0) return c;
  // With an equal prefix, the longer list ranks higher: alpha is below alpha.1.
  return pre.size() <=> other.pre.size();
}

std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Everything from the first '+' on is dropped without being checked; with no '+', find gives
  // npos and the whole text is kept.
  text = text.substr(0, text.find('+'));
  // Only the first dash separates the pre-release, so later dashes stay inside identifiers:
  // "1.0.0-rc-1" has the single identifier "rc-1".
  const auto dash = text.find('-');
  const auto core = split(text.substr(0, dash), '.');
  if (core.size() != 3) return std::nullopt;
  Version version;
  auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      // A numeric identifier with a leading zero, such as "01", makes the whole version invalid.
      if (!valid_identifier(id) || (all_digits(id) && !parse_number(id))) return std::nullopt;
      version.pre.emplace_back(id);
    }
  }
  return version;
}

std::string to_string(const Version& version) {
  std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
  // The first identifier is preceded by '-' and each later one by '.'.
  for (std::size_t i = 0; i < version.pre.size(); ++i) out += (i ? "." : "-") + version.pre[i];
  return out;
}

}  // namespace ruvedoro::updater
