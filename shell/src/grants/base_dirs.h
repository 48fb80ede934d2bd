// The base-directory variables of path scopes ("$APPDATA", "$HOME", ...) resolved to the
// folders of the running user on Linux (XDG base directories and user dirs).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ruvedoro::grants {

class BaseDirs {
 public:
  using Env = std::function<std::optional<std::string>(const char*)>;

  explicit BaseDirs(std::map<std::string, std::filesystem::path, std::less<>> dirs)
      : dirs_(std::move(dirs)) {}

  // Folders for application `identifier`, read from `env` (HOME, XDG_*_HOME, XDG_RUNTIME_DIR,
  // TMPDIR and the user-dirs file); `exeDir` is the directory of the running program.
  static BaseDirs for_linux(std::string_view identifier, const Env& env,
                            const std::filesystem::path& exeDir);
  static BaseDirs from_process_environment(std::string_view identifier);

  // The folder of a variable given with or without its "$"; nothing when unknown or unset.
  std::optional<std::filesystem::path> resolve(std::string_view variable) const;

 private:
  std::map<std::string, std::filesystem::path, std::less<>> dirs_;
};

}  // namespace ruvedoro::grants
