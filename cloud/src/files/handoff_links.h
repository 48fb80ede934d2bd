#pragma once
// Files handed to a program outside the page: the courier print component fetches a document's
// PDF by the address it is given, without a sign-in token. Such files are uploaded under
// "temp-print-file/" and are not public like the rest of storage: each is reachable only
// through the signed address its upload answered, which expires a day later, and the
// housekeeping removes the file after that day. The signing key is made on first start and
// kept in the data folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelor::files {

class HandoffLinks {
 public:
  static constexpr std::string_view kFolder = "temp-print-file";
  static constexpr int64_t kLifetimeMs = 24LL * 3600 * 1000;

  explicit HandoffLinks(const std::filesystem::path& keyFile);

  // Whether a stored relative path lies in the hand-off folder.
  static bool holds(std::string_view relative);
  // The query that opens `relative` until `now` + a day: "expires=<ms>&sig=<hex>".
  std::string query(const std::string& relative, int64_t now) const;
  // Whether `query` (the request target after '?') opens `relative` at `now`.
  bool opens(const std::string& relative, std::string_view query, int64_t now) const;

 private:
  std::string signature(const std::string& relative, int64_t expires) const;
  std::string key_;
};

}  // namespace pelor::files
