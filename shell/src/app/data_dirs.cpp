/*
 * Names the data and cache folders for an identifier through an environment lookup that can be
 * replaced. The second overload fills that lookup from the process environment. Each base folder
 * comes from its XDG variable when that is absolute, otherwise from $HOME plus a fixed suffix;
 * when both are missing, a message is returned instead.
 */
#include "app/data_dirs.h"

#include <cstdlib>

namespace ruvedoro {
namespace {

// XDG says relative values are invalid and must be ignored.
std::optional<std::string> absolute(const std::optional<std::string>& value) {
  if (value && value->starts_with('/')) return value;
  return std::nullopt;
}

std::optional<std::string> base_dir(const EnvLookup& env, const char* variable,
                                    std::string_view below_home) {
  if (auto dir = absolute(env(variable))) return dir;
  // For example, with HOME=/home/u and XDG_DATA_HOME unset or relative, the data base is
  // /home/u/.local/share.
  if (auto home = absolute(env("HOME"))) return *home + std::string(below_home);
  return std::nullopt;
}

}  // namespace

std::variant<AppDirs, std::string> resolve_app_dirs(std::string_view identifier,
                                                    const EnvLookup& env) {
  auto data = base_dir(env, "XDG_DATA_HOME", "/.local/share");
  auto cache = base_dir(env, "XDG_CACHE_HOME", "/.cache");
  if (!data || !cache) return std::string("neither the XDG base directories nor $HOME are set");
  std::string id(identifier);
  return AppDirs{*data + "/" + id, *cache + "/" + id};
}

std::variant<AppDirs, std::string> resolve_app_dirs(std::string_view identifier) {
  return resolve_app_dirs(identifier, [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
}

}  // namespace ruvedoro
