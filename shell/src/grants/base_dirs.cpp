/*
 * Maps the base-directory variables to the current user's folders, following the XDG
 * base-directory rules with fallbacks under HOME. for_linux reads the environment only through the
 * Env callback it is given, so any lookup can be supplied, while from_process_environment wires it
 * to getenv and the directory of /proc/self/exe. The special user folders come from user-dirs.dirs
 * in the config folder. resolve then looks names up with or without a leading '$'.
 */
#include "base_dirs.h"

#include <cstdlib>
#include <fstream>

namespace ruvedoro::grants {

namespace fs = std::filesystem;

namespace {

// Missing, empty and relative values all count as unset, so the caller's fallback applies:
// XDG_DATA_HOME set to "data" still gives HOME/.local/share.
std::optional<fs::path> absolute_env(const BaseDirs::Env& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;  // XDG: ignore relative
  return fs::path(*value);
}

// Reads XDG_<NAME>_DIR="$HOME/..." lines of user-dirs.dirs.
std::map<std::string, fs::path> read_user_dirs(const fs::path& file, const fs::path& home) {
  std::map<std::string, fs::path> out;
  // A missing or unreadable file gives an empty map, since the first getline already fails.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    // Only lines that start with "XDG_" and hold '=' count, so comment lines are skipped.
    if (line.rfind("XDG_", 0) != 0 || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // The value must be wrapped in double quotes; the quotes are stripped without unescaping
    // anything inside.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // A "$HOME" prefix is replaced by the home path, so "$HOME/Bilder" becomes "/h/Bilder" for
    // HOME "/h"; other values must be absolute and anything else is dropped.
    if (value.rfind("$HOME", 0) == 0)
      out[line.substr(0, eq)] = home.string() + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      out[line.substr(0, eq)] = value;
  }
  return out;
}

}  // namespace

BaseDirs BaseDirs::for_linux(std::string_view identifier, const Env& env, const fs::path& exeDir) {
  std::map<std::string, fs::path, std::less<>> dirs;
  auto home = absolute_env(env, "HOME");
  if (!home) return BaseDirs(std::move(dirs));  // no home: no folder can be named
  const fs::path config = absolute_env(env, "XDG_CONFIG_HOME").value_or(*home / ".config");
  const fs::path data = absolute_env(env, "XDG_DATA_HOME").value_or(*home / ".local/share");
  const fs::path cache = absolute_env(env, "XDG_CACHE_HOME").value_or(*home / ".cache");
  const std::string id(identifier);

  // DATA and LOCALDATA name one folder, as do APPDATA and APPLOCALDATA; LOG is the data folder
  // itself while APPLOG adds the identifier and "logs".
  dirs["HOME"] = *home;
  dirs["CONFIG"] = config;
  dirs["DATA"] = data;
  dirs["LOCALDATA"] = data;
  dirs["CACHE"] = cache;
  dirs["APPCONFIG"] = config / id;
  dirs["APPDATA"] = data / id;
  dirs["APPLOCALDATA"] = data / id;
  dirs["APPCACHE"] = cache / id;
  dirs["APPLOG"] = data / id / "logs";
  dirs["LOG"] = data;
  dirs["FONT"] = data / "fonts";
  dirs["EXE"] = *home / ".local/bin";
  dirs["RESOURCE"] = exeDir;
  // TEMP is always set, to /tmp when TMPDIR is not absolute; RUNTIME stays absent unless
  // XDG_RUNTIME_DIR is set and absolute.
  dirs["TEMP"] = absolute_env(env, "TMPDIR").value_or("/tmp");
  if (auto runtime = absolute_env(env, "XDG_RUNTIME_DIR")) dirs["RUNTIME"] = *runtime;

  const auto user = read_user_dirs(config / "user-dirs.dirs", *home);
  struct Special {
    const char* variable;
    const char* xdgKey;
    const char* fallback;
  };
  const Special special[] = {{"DESKTOP", "XDG_DESKTOP_DIR", "Desktop"},
                             {"DOCUMENT", "XDG_DOCUMENTS_DIR", "Documents"},
                             {"DOWNLOAD", "XDG_DOWNLOAD_DIR", "Downloads"},
                             {"PICTURE", "XDG_PICTURES_DIR", "Pictures"},
                             {"VIDEO", "XDG_VIDEOS_DIR", "Videos"},
                             {"AUDIO", "XDG_MUSIC_DIR", "Music"},
                             {"PUBLIC", "XDG_PUBLICSHARE_DIR", "Public"},
                             {"TEMPLATE", "XDG_TEMPLATES_DIR", "Templates"}};
  for (const auto& entry : special) {
    auto it = user.find(entry.xdgKey);
    // A key missing from user-dirs.dirs falls back to a fixed name under HOME, so DOWNLOAD becomes
    // HOME/Downloads.
    dirs[entry.variable] = it != user.end() ? it->second : *home / entry.fallback;
  }
  return BaseDirs(std::move(dirs));
}

BaseDirs BaseDirs::from_process_environment(std::string_view identifier) {
  std::error_code error;
  // If the link cannot be read, RESOURCE gets an empty path, which resolve reports as unset.
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return for_linux(
      identifier,
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      error ? fs::path() : exe.parent_path());
}

std::optional<fs::path> BaseDirs::resolve(std::string_view variable) const {
  // Only one leading '$' is dropped, so "$APPDATA" and "APPDATA" resolve alike.
  if (!variable.empty() && variable[0] == '$') variable.remove_prefix(1);
  auto it = dirs_.find(variable);
  // An empty path counts like an unknown name, so a caller never receives an empty folder.
  if (it == dirs_.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace ruvedoro::grants
