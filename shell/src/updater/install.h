// Replacing the program file: the new bytes are written to a temporary file next to it and
// renamed over it, so a crash leaves either the old or the new program, never a torn one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace ruvedoro::updater {

// A new version of a file, written beside it; removed again unless committed.
class StagedFile {
 public:
  static std::variant<StagedFile, std::string> create(const std::filesystem::path& target);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  ~StagedFile();

  bool write(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }
  int fd() const { return fd_; }
  // Gives it the target's mode, makes it durable and renames it over the target. Nothing on
  // success, otherwise why it failed (the target is then untouched).
  std::optional<std::string> commit();

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temporary, int fd);
  std::filesystem::path target_, temporary_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

std::optional<std::string> replace_file_atomically(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

// The path of the running program as it was at start-up: read once, because /proc/self/exe
// names the replaced (deleted) file once an update has been installed.
const std::filesystem::path& program_path();

}  // namespace ruvedoro::updater
