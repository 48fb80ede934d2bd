/*
 * Checks parse_manifest, which yields either a Release or an error string, and is_rfc3339, which
 * judges pub_date values. The sample manifest lists two platforms; parsing keeps the linux-x86_64
 * entry's url and signature while raw keeps the whole document, both platforms included.
 */
#include "manifest.h"

#include <gtest/gtest.h>

namespace ruvedoro::updater {
namespace {

constexpr const char* kManifest = R"({
  "version": "2.0.50", "notes": "修复", "pub_date": "2026-12-01T08:00:00.5+08:00",
  "platforms": {
    "windows-x86_64": { "url": "https://r.example/app.msi", "signature": "w" },
    "linux-x86_64": { "url": "https://r.example/ruvedoro", "signature": "s" }
  }
})";

// The linux entry wins: url ".../ruvedoro" and signature "s", not the windows installer.
TEST(Manifest, TakesThisPlatformsEntry) {
  auto parsed = parse_manifest(kManifest);
  ASSERT_TRUE(std::holds_alternative<Release>(parsed)) << std::get<std::string>(parsed);
  const auto& release = std::get<Release>(parsed);
  EXPECT_EQ(release.versionText, "2.0.50");
  EXPECT_EQ(release.url, "https://r.example/ruvedoro");
  EXPECT_EQ(release.signature, "s");
  EXPECT_EQ(release.notes, "修复");
  EXPECT_EQ(release.raw["platforms"].size(), 2u);
}

TEST(Manifest, RefusesWhatCannotBeUsed) {
  // Each text must be refused: not JSON, not an object, a version that is not a number, no
  // linux-x86_64 entry, an entry without a signature, an entry that is a string, and a bad
  // pub_date, which rejects the whole manifest even though pub_date is otherwise optional here.
  const char* table[] = {
      "not json",
      "[]",
      R"({"version": "latest", "platforms": {"linux-x86_64": {"url": "u", "signature": "s"}}})",
      R"({"version": "2.0.50", "platforms": {"windows-x86_64": {"url": "u", "signature": "s"}}})",
      R"({"version": "2.0.50", "platforms": {"linux-x86_64": {"url": "u"}}})",
      R"({"version": "2.0.50", "platforms": {"linux-x86_64": "u"}})",
      R"({"version": "2.0.50", "pub_date": "yesterday",
          "platforms": {"linux-x86_64": {"url": "u", "signature": "s"}}})",
  };
  for (const char* text : table)
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_manifest(text))) << text;
}

TEST(Manifest, Rfc3339Dates) {
  // Accepted are UTC, fractional seconds, a numeric offset, and a space in place of T; refused are
  // month 13, hour 24, no zone, text after the zone, a date alone, and a dot with no digits.
  const std::pair<const char*, bool> table[] = {
      {"2026-12-01T08:00:00Z", true},
      {"2026-12-01T08:00:00.123Z", true},
      {"2026-12-01T08:00:00-05:30", true},
      {"2026-12-01 08:00:00Z", true},
      {"2026-13-01T08:00:00Z", false},
      {"2026-12-01T24:00:00Z", false},
      {"2026-12-01T08:00:00", false},
      {"2026-12-01T08:00:00Zjunk", false},
      {"2026-12-01", false},
      {"2026-12-01T08:00:00.Z", false},
  };
  for (const auto& [text, valid] : table) EXPECT_EQ(is_rfc3339(text), valid) << text;
}

}  // namespace
}  // namespace ruvedoro::updater
