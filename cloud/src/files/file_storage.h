#pragma once
// Uploaded files under <data>/files, addressed by the page's cloud path. A path is checked
// segment by segment, so no request can reach outside the storage folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace pelor::files {

class FileStorage {
 public:
  static constexpr std::size_t kMaxBytes = 20 * 1024 * 1024;
  explicit FileStorage(std::filesystem::path root);

  // The normalised relative path, or empty when the path is unsafe or unusable.
  static std::optional<std::string> safePath(const std::string& cloudPath);
  // Stores the file; empty when the path is unsafe or already taken.
  std::optional<std::string> save(const std::string& cloudPath, const std::string& content) const;
  std::optional<std::filesystem::path> locate(const std::string& cloudPath) const;
  static std::string contentType(const std::string& path);
  // The path percent-encoded for a URL, slashes kept.
  static std::string urlPath(const std::string& relative);

 private:
  std::filesystem::path root_;
};

}  // namespace pelor::files
