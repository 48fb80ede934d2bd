#pragma once
// What each owner's uploads may take of the disk, and how fast: a file is counted for the
// company whose folder holds it, or for the account that uploaded it (its avatars and hand-off
// files). An upload is counted and recorded before a byte of it is written, and given back when
// it cannot be stored, so a refused upload leaves neither a file nor counted bytes, and
// uploads at once never pass the quota together. Files of the temporary folders are recorded
// with an expiry a day on; the housekeeping removes them then and gives their bytes back.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "files/file_storage.h"
#include "files/handoff_links.h"
#include "store/database.h"

namespace pelor::files {

// Folders of files handed to a program for the moment (a document's PDF for the print
// component): they live a day.
inline constexpr std::array<std::string_view, 2> kTemporaryFolders = {"temp-cloud-file",
                                                                      HandoffLinks::kFolder};

struct StorageLimits {
  static constexpr std::uint64_t kMiB = 1024 * 1024;
  std::uint64_t quotaBytes = 1024 * kMiB;  // what one owner's stored files may take
  // What one owner may upload in a minute; as much may come at once, and a larger file when
  // nothing else came for a minute.
  std::uint64_t bytesPerMinute = 100 * kMiB;
};

class StorageQuota {
 public:
  StorageQuota(const Clock& clock, StorageLimits limits) : clock_(clock), limits_(limits) {}

  // Stores `content` under `cloudPath` for `owner`: the stored relative path, or empty when the
  // path cannot be used. Throws a PlatformError (403) past the owner's quota or upload rate.
  std::optional<std::string> store(store::Connection& conn, const FileStorage& files,
                                   const std::string& owner, const std::string& cloudPath,
                                   const std::string& content) const;
  // Removes the temporary files past their day and gives their bytes back; answers how many.
  std::size_t sweep(store::Connection& conn, const FileStorage& files) const;

 private:
  void take(store::Connection& conn, const std::string& owner, const std::string& stored,
            std::uint64_t bytes) const;
  // Forgets a stored file's record and its bytes; with `undone` (it was never stored) the
  // owner may upload as much again at once.
  void release(store::Connection& conn, const std::string& stored, bool undone) const;

  const Clock& clock_;
  const StorageLimits limits_;
};

}  // namespace pelor::files
