/*
 * Serves files from under one root folder, with a gzip copy kept for text-like types. find first
 * resolves a decoded URL path: segments are joined under the root, ".." and NUL are refused, a
 * folder stands for its index.html, and the canonical result must still lie under the root, which
 * catches links. The content type comes from the lowercased extension. The gzip form is fetched
 * only when the client accepts it and the type is compressible. Gzip copies are cached by path and
 * modification time under a shared mutex, so readers share the lock and only a new entry takes it
 * alone.
 */
#include "transport/static_files.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core/text.h"
#include "transport/gzip.h"

namespace pelor::transport {
namespace fs = std::filesystem;
namespace {

std::string contentTypeOf(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"}};
  // The extension is lowercased first, so "logo.SVG" finds ".svg" and gets image/svg+xml; an
  // unknown extension or none is sent as application/octet-stream.
  auto it = types.find(text::lower(file.extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<std::string> readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened yields empty, which gzipped turns into null.
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

}  // namespace

bool compressible(std::string_view contentType) {
  return contentType.starts_with("text/") || contentType.starts_with("application/json") ||
         contentType.starts_with("image/svg+xml") || contentType.starts_with("application/wasm");
}

// The root is made canonical once, so resolve's lexically_relative check compares two canonical
// paths.
StaticFiles::StaticFiles(fs::path root) : root_(fs::weakly_canonical(root)) {
  if (!fs::is_directory(root_))
    throw std::runtime_error("cannot serve the page from " + root.string());
}

std::optional<fs::path> StaticFiles::resolve(std::string_view path) const {
  fs::path relative;
  // Splits on '/', skipping empty and "." segments, so "a//./b" becomes "a/b".
  while (!path.empty()) {
    auto end = path.find('/');
    auto segment = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
    if (segment.empty() || segment == ".") continue;
    // ".." is refused outright rather than normalised away, so no path can climb out by segments.
    if (segment == ".." || segment.find('\0') != std::string_view::npos) return std::nullopt;
    relative /= std::string(segment);
  }
  std::error_code ec;
  auto file = fs::weakly_canonical(root_ / relative, ec);
  // A folder stands for its index.html, so "" or "docs/" serve root/index.html or
  // root/docs/index.html.
  if (!ec && fs::is_directory(file, ec)) file /= "index.html";
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  // A link inside the folder must not lead out of it.
  auto inside = fs::weakly_canonical(file, ec).lexically_relative(root_);
  // An empty relative path means the file is the root itself. A leading ".." means a link led
  // outside the folder.
  if (ec || inside.empty() || *inside.begin() == "..") return std::nullopt;
  return file;
}

std::optional<StaticFiles::File> StaticFiles::find(std::string_view path, bool acceptsGzip) {
  auto file = resolve(path);
  if (!file) return std::nullopt;
  File found{*file, contentTypeOf(*file), nullptr};
  // When the gzip form cannot be made, find answers empty instead of falling back to the plain
  // file.
  if (acceptsGzip && compressible(found.contentType)) {
    found.gzipped = gzipped(*file);
    if (!found.gzipped) return std::nullopt;
  }
  return found;
}

std::shared_ptr<const std::string> StaticFiles::gzipped(const fs::path& file) {
  std::error_code ec;
  // The modification time is the cache key's version, so an edited file misses the cache and is
  // gzipped again.
  auto modified = fs::last_write_time(file, ec);
  {
    std::shared_lock lock(mutex_);
    auto hit = cache_.find(file.string());
    if (hit != cache_.end() && hit->second.modified == modified) return hit->second.gzipped;
  }
  // Reading and compressing happen outside the lock, so two threads may gzip the same file at
  // once; the later store wins.
  auto content = readFile(file);
  if (!content) return nullptr;
  auto packed = std::make_shared<const std::string>(gzip(*content));
  std::unique_lock lock(mutex_);
  // At 512 entries the whole cache is emptied rather than one entry evicted.
  if (cache_.size() >= kMaxEntries) cache_.clear();
  cache_[file.string()] = {modified, packed};
  return packed;
}

}  // namespace pelor::transport
