/*
 * Checks parse_version against a table of accepted and refused texts, then checks ordering against
 * a running version and along a strictly rising prerelease chain.
 */
#include "version.h"

#include <gtest/gtest.h>

namespace ruvedoro::updater {
namespace {

TEST(Version, ParsesOrRefuses) {
  // nullptr marks text that must be refused; a leading v is accepted, and +build metadata is
  // dropped from the printed form.
  const std::pair<const char*, const char*> table[] = {
      {"2.0.49", "2.0.49"},         {"v2.0.50", "2.0.50"}, {"2.1.0-beta.2", "2.1.0-beta.2"},
      {"2.0.50+build.7", "2.0.50"}, {"2.0", nullptr},      {"2.0.49.1", nullptr},
      {"02.0.1", nullptr},          {"2.0.x", nullptr},    {"2.0.1-", nullptr},
      {"2.0.1-a..b", nullptr},      {"", nullptr},         {"2.0.1-01", nullptr},
  };
  for (const auto& [text, expected] : table) {
    auto version = parse_version(text);
    EXPECT_EQ(version ? std::optional<std::string>(to_string(*version)) : std::nullopt,
              expected ? std::optional<std::string>(expected) : std::nullopt)
        << text;
  }
}

TEST(Version, PrecedenceAgainstTheRunningVersion) {
  const auto current = *parse_version("2.0.49");
  // Core parts compare as numbers (2.0.100 beats 2.0.49), and a prerelease ranks below its own
  // release but above any lower core version.
  const std::pair<const char*, bool> newer[] = {
      {"2.0.50", true},       {"2.1.0", true},    {"10.0.0", true},
      {"2.0.49", false},      {"2.0.48", false},  {"2.0.50-rc.1", true},
      {"2.0.49-rc.1", false}, {"1.99.99", false}, {"2.0.100", true},
  };
  for (const auto& [text, isNewer] : newer)
    EXPECT_EQ(*parse_version(text) > current, isNewer) << text;

  // Each entry must rank strictly below the next, e.g. beta.2 below beta.11 because numeric
  // identifiers compare as numbers.
  const char* ordered[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i)
    EXPECT_LT(*parse_version(ordered[i]), *parse_version(ordered[i + 1])) << ordered[i];
}

}  // namespace
}  // namespace ruvedoro::updater
