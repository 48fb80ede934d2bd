/*
 * Keeps uploaded files under a root folder on disk. Every incoming cloud path first goes through
 * safePath, which normalises it into slash-joined segments or refuses it. save is plan then write:
 * plan adds a random hex part to the file name, and write puts the bytes in the temporaries folder
 * and hard-links them into place. locate, visit, list and removeOlderThan read the tree back, and
 * locate also checks that the resolved file stays under the root. The constructor clears what
 * interrupted uploads left, so it runs before any write.
 */
#include "files/file_storage.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

#include "core/crypto.h"
#include "core/text.h"

namespace pelor::files {
namespace fs = std::filesystem;

namespace {

// "a/b/photo.png" → "a/b/photo-<32 hex>.png"; the extension stays, so the type is kept.
std::string withRandomPart(const std::string& relative) {
  auto slash = relative.rfind('/');
  auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = relative.rfind('.');
  // A dot that is missing or begins the name is not an extension, so the part goes at the end.
  // "a/photo.png" gives "a/photo-<hex>.png", ".env" gives ".env-<hex>", and "a.b/c" gives
  // "a.b/c-<hex>".
  if (dot == std::string::npos || dot <= nameStart) dot = relative.size();
  return relative.substr(0, dot) + "-" + crypto::randomHex(16) + relative.substr(dot);
}

}  // namespace

FileStorage::FileStorage(fs::path root)
    : root_(std::move(root)), temporaries_(root_.parent_path() / "upload-tmp") {
  fs::create_directories(root_);
  // Left by a stop in the middle of an upload: never part of anything stored.
  fs::remove_all(temporaries_);
  fs::create_directories(temporaries_);
  // Only the root's top level is checked for ".upload-" files, not its subfolders.
  for (const auto& entry : fs::directory_iterator(root_))
    if (entry.path().filename().string().starts_with(".upload-")) fs::remove(entry.path());
}

std::optional<std::string> FileStorage::safePath(const std::string& cloudPath) {
  // 512 bytes bounds the whole path before it is split, so a long path is refused even if every
  // segment would pass.
  if (cloudPath.empty() || cloudPath.size() > 512 || !text::validUtf8(cloudPath))
    return std::nullopt;
  std::string out;
  std::size_t start = 0;
  // The loop runs with <= so the segment after the last slash is read too. "a//b/" yields "a", "",
  // "b" and "", which gives "a/b".
  while (start <= cloudPath.size()) {
    auto end = cloudPath.find('/', start);
    if (end == std::string::npos) end = cloudPath.size();
    auto segment = cloudPath.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) continue;  // leading or doubled slashes
    // "." and ".." are refused rather than resolved, so the result can only name something below
    // the root.
    if (segment == "." || segment == ".." || segment.size() > kMaxSegmentBytes) return std::nullopt;
    for (unsigned char c : segment)
      if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return std::nullopt;
    out += (out.empty() ? "" : "/") + segment;
  }
  // A path made only of slashes, such as "///", has no segments and ends here.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> FileStorage::save(const std::string& cloudPath,
                                             const std::string& content) const {
  auto stored = plan(cloudPath);
  if (!stored || !write(*stored, content)) return std::nullopt;
  return stored;
}

std::optional<std::string> FileStorage::plan(const std::string& cloudPath) {
  auto relative = safePath(cloudPath);
  if (!relative) return std::nullopt;
  auto name = fs::path(*relative).filename().string();
  // The name must still fit a segment once 33 bytes are added. A 222-byte name gives 255 and
  // passes; a 223-byte name gives 256 and is refused.
  if (name.size() + kRandomSuffixBytes > kMaxSegmentBytes) return std::nullopt;
  return withRandomPart(*relative);
}

bool FileStorage::write(const std::string& stored, const std::string& content) const {
  auto target = root_ / stored;
  std::error_code ec;
  // Fails when a part of the folder path is an existing file: a path error, not a fault.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return false;
  // Written aside, then linked into place: an existing file is never replaced.
  auto temporary = temporaries_ / crypto::randomHex(16);
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // The check comes after close, so a failed flush counts too. This failure is thrown, while a
    // path the disk cannot take is answered as false.
    if (!out) {
      fs::remove(temporary, ec);
      throw std::runtime_error("cannot write an upload to " + temporaries_.string());
    }
  }
  // create_hard_link fails when the target exists, so a clashing name answers false instead of
  // overwriting. The temporary is removed either way; once linked, the data survives under the
  // stored name.
  fs::create_hard_link(temporary, target, ec);
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return !ec;
}

bool FileStorage::remove(const std::string& stored) const {
  auto relative = safePath(stored);
  // A path safePath refuses cannot name a stored file, so it counts as already gone.
  if (!relative) return true;
  std::error_code ec;
  fs::remove(root_ / *relative, ec);
  return !ec;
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
  // An empty result or one starting with ".." means the resolved file lies outside the root.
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
  // The extension is lowercased first, so "A.PNG" gives image/png. An unknown or missing extension
  // falls back to application/octet-stream.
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
      // The high and low four bits become two uppercase hex digits, e.g. a space (0x20) becomes
      // %20.
      out += hex[c & 15];
    }
  }
  return out;
}

void FileStorage::visit(const std::string& folderCloudPath,
                        const std::function<bool(const StoredFile&)>& each) const {
  auto relative = safePath(folderCloudPath);
  if (!relative) return;
  std::error_code ec;
  fs::recursive_directory_iterator it(root_ / *relative,
                                      fs::directory_options::skip_permission_denied, ec);
  // increment(ec) ends the loop on an iteration error instead of throwing, and
  // skip_permission_denied passes over folders that cannot be read.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
    auto bytes = entry.file_size(ec);
    auto modified = entry.last_write_time(ec);
    // A file whose size or time cannot be read is skipped, and ec is cleared so the walk goes on.
    if (ec) {
      ec.clear();
      continue;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::file_clock::to_sys(modified).time_since_epoch())
                  .count();
    // The path is relative to the root with forward slashes, the form remove and urlPath take.
    if (!each({fs::relative(entry.path(), root_).generic_string(), bytes, ms})) return;
  }
}

std::vector<StoredFile> FileStorage::list(const std::string& folderCloudPath, std::size_t limit,
                                          std::size_t scanLimit) const {
  std::vector<StoredFile> out;
  visit(folderCloudPath, [&](const StoredFile& file) {
    out.push_back(file);
    // The walk stops once scanLimit files are held. The newest-first order then ranks only those,
    // not every file on disk.
    return out.size() < scanLimit;
  });
  std::sort(out.begin(), out.end(), [](const StoredFile& a, const StoredFile& b) {
    // Files with equal times are ordered by path, so the result is the same on every call.
    return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.path < b.path;
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::size_t FileStorage::removeOlderThan(const std::string& folderCloudPath,
                                         int64_t cutoffMs) const {
  constexpr std::size_t kScanLimit = 100000;
  std::size_t removed = 0;
  std::error_code ec;
  // At most 100000 files are looked at per call. The rest wait for a later call.
  for (const auto& file : list(folderCloudPath, kScanLimit, kScanLimit))
    if (file.modifiedMs < cutoffMs && fs::remove(root_ / file.path, ec)) ++removed;
  return removed;
}

}  // namespace pelor::files
