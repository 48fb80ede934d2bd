#pragma once
// What each owner's files may take of the disk, and how fast uploads may come: an upload is
// counted for each of its owners (see storageOwners: the company it is made in and the account
// that uploaded it), and refused when any of them has no room or uploaded too fast. A file is
// counted and recorded before a byte of it is written, and given back when it cannot be stored, so
// a refused file leaves neither a file nor counted bytes, and files stored at once never pass the
// quota together. Files of the temporary folders are recorded with an expiry a day on; the
// housekeeping removes them then and gives their bytes back. Spreadsheet exports count toward their
// company's quota like uploads, but not its upload rate: the server writes them from the company's
// own records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "files/file_storage.h"
#include "files/handoff_links.h"
#include "store/database.h"

namespace pelor::files {

// Where exports are kept for the page, which fetches one as soon as its action answers.
inline constexpr std::string_view kExportFolder = "export";
// Folders of files handed to a program or the page for the moment (a document's PDF for the
// print component, an export): they live a day.
inline constexpr std::array<std::string_view, 3> kTemporaryFolders = {
    "temp-cloud-file", HandoffLinks::kFolder, kExportFolder};

// Who writes a file: a client's upload, held to the upload rate and refused as a request is
// (HTTP 403), or an action of the server's own (an export), refused as a call is.
enum class Writer { Upload, Action };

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

  // Stores an upload's `content` under `cloudPath` for its `owners` (one or two): the stored
  // relative path, or empty when the path cannot be used. Throws a PlatformError (403) past an
  // owner's quota or upload rate.
  std::optional<std::string> store(store::Connection& conn, const FileStorage& files,
                                   const std::vector<std::string>& owners,
                                   const std::string& cloudPath, const std::string& content) const;
  // The same under `stored`, a path FileStorage::plan gave: false when it cannot be used.
  // Throws past an owner's quota, and its rate for an upload: a PlatformError (403) for an
  // upload, a BizError for an action.
  bool storeAt(store::Connection& conn, const FileStorage& files,
               const std::vector<std::string>& owners, const std::string& stored,
               const std::string& content, Writer writer) const;
  // Removes the temporary files past their day and gives their bytes back; answers how many.
  std::size_t sweep(store::Connection& conn, const FileStorage& files) const;
  // Counts, once after the upgrade that began counting, the files stored before: each for the
  // owner its folder names (see folderOwner). The upload folders for the moment name no
  // uploader: their files go by their age instead. Answers how many it counted.
  std::size_t countEarlierFiles(store::Connection& conn, const FileStorage& files) const;

 private:
  void take(store::Connection& conn, const std::vector<std::string>& owners,
            const std::string& stored, std::uint64_t bytes, Writer writer) const;
  // Checks one owner's quota and, for an upload, takes from its rate.
  void charge(store::Connection& conn, const std::string& owner, int64_t size, int64_t now,
              Writer writer) const;
  // Forgets a stored file's record and its bytes; with `returnAllowance` (an upload that was
  // never stored) the owner may upload as much again at once.
  void release(store::Connection& conn, const std::string& stored, bool returnAllowance) const;

  const Clock& clock_;
  const StorageLimits limits_;
};

}  // namespace pelor::files
