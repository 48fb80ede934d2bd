// The release manifest an update endpoint serves:
//   { "version": "2.0.50", "notes": "...", "pub_date": "2026-12-01T08:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "https://...", "signature": "..." } } }
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "version.h"

namespace ruvedoro::updater {

inline constexpr std::string_view kPlatformKey = "linux-x86_64";

struct Release {
  Version version;
  std::string versionText;  // as the manifest wrote it
  std::string notes;
  std::string date;  // pub_date, RFC 3339
  std::string url;
  std::string signature;
  nlohmann::json raw;
};

// The release for `platform`, or a reason the manifest cannot be used.
std::variant<Release, std::string> parse_manifest(std::string_view text,
                                                  std::string_view platform = kPlatformKey);

// "YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)" with field ranges checked.
bool is_rfc3339(std::string_view text);

}  // namespace ruvedoro::updater
