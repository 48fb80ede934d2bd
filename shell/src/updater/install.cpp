/*
 * Replaces the program file atomically. StagedFile::create makes a hidden temporary beside the
 * target, and write appends bytes to it. commit then copies the target's permissions, flushes and
 * closes the temporary, and renames it over the target. Until the rename, the destructor closes
 * and deletes the temporary, so a failed step leaves the target untouched.
 */
#include "install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace ruvedoro::updater {

namespace fs = std::filesystem;

namespace {

// Reads errno when called, so it must follow the failing system call directly.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

StagedFile::StagedFile(fs::path target, fs::path temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

// The moved-from object is left with an empty path and fd -1, so its destructor neither closes nor
// unlinks what the new object owns.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_) {}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::variant<StagedFile, std::string> StagedFile::create(const fs::path& target) {
  // For /opt/app/ruvedoro the template is /opt/app/.ruvedoro.update-XXXXXX. Staying in the same
  // folder keeps the later rename on one file system.
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp overwrites the six X's in the buffer, so name holds the real path afterwards.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return system_error("cannot create the new program file next to " + target.string());
  return StagedFile(target, fs::path(name.data()), fd);
}

bool StagedFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried. A short write advances the span and loops again,
    // while a return of 0 or any other error fails.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    size_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

std::optional<std::string> StagedFile::commit() {
  struct stat info {};
  // Keeps the target's permission bits, and uses 0755 when the target cannot be stat'ed.
  const mode_t mode = ::stat(target_.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0755;
  if (::fchmod(fd_, mode) != 0) return system_error("cannot set the new program file's mode");
  if (::fsync(fd_) != 0) return system_error("cannot flush the new program file");
  if (::close(std::exchange(fd_, -1)) != 0)
    return system_error("cannot close the new program file");
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    return system_error("cannot replace " + target_.string());
  // Cleared after the rename so the destructor does not unlink anything.
  temporary_.clear();
  const int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // the rename itself is durable once the folder is
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<std::string> replace_file_atomically(const fs::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  auto staged = StagedFile::create(target);
  if (auto* error = std::get_if<std::string>(&staged)) return *error;
  auto& file = std::get<StagedFile>(staged);
  // On failure the StagedFile is destroyed on return, which removes the temporary.
  if (!file.write(bytes)) return system_error("cannot write the new program file");
  return file.commit();
}

const fs::path& program_path() {
  // Resolved once, on the first call. If /proc/self/exe cannot be read, the path stays empty for
  // the rest of the process.
  static const fs::path path = [] {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : exe;
  }();
  return path;
}

}  // namespace ruvedoro::updater
