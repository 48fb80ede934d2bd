#pragma once
// Uploaded files under <data>/files, addressed by the page's cloud path. A path is checked
// segment by segment, so no request can reach outside the storage folder. Every stored name
// carries 128 random bits, so a file's URL is a capability: it can be shown by an <img> tag
// without a token, and cannot be guessed. Uploads are written in <data>/upload-tmp first,
// which is emptied at start and is never served.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelor::files {

// A stored file as a folder lists it.
struct StoredFile {
  std::string path;  // relative to the storage folder, as its URL names it
  std::uintmax_t bytes = 0;
  int64_t modifiedMs = 0;
};

class FileStorage {
 public:
  static constexpr std::size_t kMaxBytes = 20 * 1024 * 1024;
  static constexpr std::size_t kMaxSegmentBytes = 255;   // what file systems take
  static constexpr std::size_t kRandomSuffixBytes = 33;  // "-" and 32 hexadecimal digits
  explicit FileStorage(std::filesystem::path root);

  // The normalised relative path, or empty when the path is unsafe or unusable.
  static std::optional<std::string> safePath(const std::string& cloudPath);
  // Stores the file under its path with a random part added to the name; answers the stored
  // relative path, or empty when the path cannot be used (unsafe, under an existing file).
  // Counted for no one: what the server stores goes through StorageQuota, which counts it.
  std::optional<std::string> save(const std::string& cloudPath, const std::string& content) const;
  // The same in two steps, for callers that decide in between: the relative path a file would
  // be stored under (empty when unsafe or too long), then storing it there, whole or not at
  // all (false when the path cannot be used).
  static std::optional<std::string> plan(const std::string& cloudPath);
  bool write(const std::string& stored, const std::string& content) const;
  // Removes a stored file; true when it is gone (or never was).
  bool remove(const std::string& stored) const;
  std::optional<std::filesystem::path> locate(const std::string& cloudPath) const;
  // The files below a folder (at any depth, links not followed), newest first, at most `limit`
  // of the first `scanLimit` found; nothing when the folder is unsafe or missing.
  std::vector<StoredFile> list(const std::string& folderCloudPath, std::size_t limit,
                               std::size_t scanLimit) const;
  // Hands each file below a folder (at any depth, links not followed) to `each`, in the order
  // the disk gives them, while it answers true; nothing when the folder is unsafe or missing.
  void visit(const std::string& folderCloudPath,
             const std::function<bool(const StoredFile&)>& each) const;
  // Removes the files below a folder last written before `cutoffMs`; answers how many.
  std::size_t removeOlderThan(const std::string& folderCloudPath, int64_t cutoffMs) const;
  static std::string contentType(const std::string& path);
  // The path percent-encoded for a URL, slashes kept.
  static std::string urlPath(const std::string& relative);

 private:
  std::filesystem::path root_;
  std::filesystem::path temporaries_;
};

}  // namespace pelor::files
