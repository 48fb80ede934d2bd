#pragma once
// The built page served from a folder (--web): paths confined to the folder, index.html for
// folders, and text files gzipped once and kept for clients that accept it; everything else
// is streamed from its file.
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelor::transport {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);  // throws when it is not a folder

  struct File {
    std::filesystem::path path;
    std::string contentType;
    std::shared_ptr<const std::string> gzipped;  // the cached gzip form, when it is sent
  };
  // The file a decoded URL path names; empty when there is none or the path leaves the folder.
  std::optional<File> find(std::string_view path, bool acceptsGzip);

 private:
  std::optional<std::filesystem::path> resolve(std::string_view path) const;
  // The gzip form, made once per file version; null when the file cannot be read.
  std::shared_ptr<const std::string> gzipped(const std::filesystem::path& file);

  std::filesystem::path root_;
  static constexpr std::size_t kMaxEntries = 512;
  struct Entry {
    std::filesystem::file_time_type modified;
    std::shared_ptr<const std::string> gzipped;
  };
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> cache_;
};

// Whether a body of this type shrinks under gzip (text, scripts, JSON, SVG).
bool compressible(std::string_view contentType);

}  // namespace pelor::transport
