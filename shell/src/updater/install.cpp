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

// An open file descriptor, closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<std::string> replace_file_atomically(const fs::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  struct stat info {};
  const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0755;
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd file(::mkstemp(name.data()));
  if (file.get() < 0)
    return system_error("cannot create the new program file next to " + target.string());
  const fs::path temporary(name.data());
  auto fail = [&](const std::string& what) {
    std::string message = system_error(what);
    ::unlink(temporary.c_str());
    return message;
  };
  if (!write_all(file.get(), bytes)) return fail("cannot write the new program file");
  if (::fchmod(file.get(), mode) != 0) return fail("cannot set the new program file's mode");
  if (::fsync(file.get()) != 0) return fail("cannot flush the new program file");
  if (::close(file.release()) != 0) return fail("cannot close the new program file");
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return fail("cannot replace " + target.string());
  Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY));
  if (dir.get() >= 0) ::fsync(dir.get());  // the rename itself is durable once the folder is
  return std::nullopt;
}

const fs::path& program_path() {
  static const fs::path path = [] {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : exe;
  }();
  return path;
}

}  // namespace ruvedoro::updater
