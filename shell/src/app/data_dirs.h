// The per-user folders named after the application identifier, following the XDG base
// directory rules: data under $XDG_DATA_HOME (or ~/.local/share), cache under $XDG_CACHE_HOME
// (or ~/.cache).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ruvedoro {

struct AppDirs {
  std::string data;   // $APPLOCALDATA: the web view's storage lives here
  std::string cache;  // $APPCACHE
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The folders, or the reason they cannot be named.
std::variant<AppDirs, std::string> resolve_app_dirs(std::string_view identifier,
                                                    const EnvLookup& env);
std::variant<AppDirs, std::string> resolve_app_dirs(std::string_view identifier);

}  // namespace ruvedoro
