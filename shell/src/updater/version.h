// Semantic versions of releases, compared by semantic-versioning precedence.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvedoro::updater {

struct Version {
  unsigned long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped

  // 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0; numeric identifiers compare as numbers
  // and rank below alphanumeric ones.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// "MAJOR.MINOR.PATCH[-pre][+build]", an optional leading "v" accepted; nothing when malformed.
std::optional<Version> parse_version(std::string_view text);
std::string to_string(const Version& version);

}  // namespace ruvedoro::updater
