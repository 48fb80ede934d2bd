#include "files/file_storage.h"

#include <cctype>
#include <fstream>
#include <map>
#include <system_error>

#include "core/crypto.h"
#include "core/text.h"

namespace pelor::files {
namespace fs = std::filesystem;

FileStorage::FileStorage(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

std::optional<std::string> FileStorage::safePath(const std::string& cloudPath) {
  if (cloudPath.empty() || cloudPath.size() > 512) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  while (start <= cloudPath.size()) {
    auto end = cloudPath.find('/', start);
    if (end == std::string::npos) end = cloudPath.size();
    auto segment = cloudPath.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) continue;  // leading or doubled slashes
    if (segment == "." || segment == "..") return std::nullopt;
    for (unsigned char c : segment)
      if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return std::nullopt;
    out += (out.empty() ? "" : "/") + segment;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> FileStorage::save(const std::string& cloudPath,
                                             const std::string& content) const {
  auto relative = safePath(cloudPath);
  if (!relative) return std::nullopt;
  auto target = root_ / *relative;
  fs::create_directories(target.parent_path());
  // Written aside, then linked into place: an existing file is never replaced.
  auto temporary = root_ / (".upload-" + crypto::randomHex(8));
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) return std::nullopt;
  }
  std::error_code ec;
  fs::create_hard_link(temporary, target, ec);
  fs::remove(temporary);
  if (ec) return std::nullopt;
  return relative;
}

std::optional<fs::path> FileStorage::locate(const std::string& cloudPath) const {
  auto relative = safePath(cloudPath);
  if (!relative) return std::nullopt;
  auto target = root_ / *relative;
  std::error_code ec;
  auto canonical = fs::weakly_canonical(target, ec);
  auto root = fs::weakly_canonical(root_, ec);
  if (ec || !fs::is_regular_file(canonical, ec)) return std::nullopt;
  // Guards against symbolic links placed in the folder by someone else.
  auto rel = canonical.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return canonical;
}

std::string FileStorage::contentType(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".pdf", "application/pdf"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".xls", "application/vnd.ms-excel"},
      {".csv", "text/csv; charset=utf-8"}};
  auto ext = text::lower(fs::path(path).extension().string());
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string FileStorage::urlPath(const std::string& relative) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : relative) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace pelor::files
