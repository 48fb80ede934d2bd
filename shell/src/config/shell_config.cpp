/*
 * Turns the JSON configuration document into the shell's records. embedded_config_document parses
 * the bytes compiled into the executable on its first call, and parse_shell_config,
 * parse_package_info and parse_window_spec read fields out of such a document. Required fields are
 * read through at(), so a missing key throws from nlohmann, while window fields keep their
 * WindowSpec defaults when absent. The package version must pass parse_semver, which checks each
 * of its three numeric parts with parse_number.
 */
#include "config/shell_config.h"

#include <charconv>
#include <span>
#include <stdexcept>

namespace ruvedoro {
namespace embedded {
std::span<const unsigned char> shell_config_json();
}

namespace {

// Accepts one unsigned decimal part of a version: "0" passes, while "" and "01" are refused.
// from_chars refuses a sign, the end check refuses trailing text such as "3a", and a value too
// large for unsigned returns an error code, so all of these give nullopt.
std::optional<unsigned> parse_number(std::string_view text) {
  // Semantic versions forbid leading zeros and signs.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Binds a JSON key to the WindowSpec boolean it sets, so parse_window_spec reads every flag in one
// loop.
struct WindowFlag {
  const char* name;
  bool WindowSpec::*member;
};

// Keys must match the JSON spelling exactly; a member left out of this table is never read and
// keeps its WindowSpec default.
constexpr WindowFlag kWindowFlags[] = {
    {"center", &WindowSpec::center},
    {"decorations", &WindowSpec::decorations},
    {"shadow", &WindowSpec::shadow},
    {"resizable", &WindowSpec::resizable},
    {"maximizable", &WindowSpec::maximizable},
    {"minimizable", &WindowSpec::minimizable},
    {"closable", &WindowSpec::closable},
    {"focus", &WindowSpec::focus},
    {"focusable", &WindowSpec::focusable},
    {"visible", &WindowSpec::visible},
    {"dragDropEnabled", &WindowSpec::dragDropEnabled},
    {"allowLinkPreview", &WindowSpec::allowLinkPreview},
    {"generalAutofillEnabled", &WindowSpec::generalAutofillEnabled},
    {"fullscreen", &WindowSpec::fullscreen},
    {"maximized", &WindowSpec::maximized},
    {"transparent", &WindowSpec::transparent},
    {"alwaysOnTop", &WindowSpec::alwaysOnTop},
    {"alwaysOnBottom", &WindowSpec::alwaysOnBottom},
    {"visibleOnAllWorkspaces", &WindowSpec::visibleOnAllWorkspaces},
    {"contentProtected", &WindowSpec::contentProtected},
    {"skipTaskbar", &WindowSpec::skipTaskbar},
    {"incognito", &WindowSpec::incognito},
    {"zoomHotkeysEnabled", &WindowSpec::zoomHotkeysEnabled},
    {"useHttpsScheme", &WindowSpec::useHttpsScheme},
    {"javascriptDisabled", &WindowSpec::javascriptDisabled},
    {"devtools", &WindowSpec::devtools},
};

// Leaves `out` unchanged when the key is missing or holds null, so an explicit null reads as
// absent instead of throwing from get<T>().
template <typename T>
void read_optional(const nlohmann::json& object, const char* key, std::optional<T>& out) {
  if (auto it = object.find(key); it != object.end() && !it->is_null()) out = it->get<T>();
}

// Unlike read_optional, a present null reaches get<T>() and throws a type error for these
// non-nullable fields; only a missing key keeps the default.
template <typename T>
void read(const nlohmann::json& object, const char* key, T& out) {
  if (auto it = object.find(key); it != object.end()) out = it->get<T>();
}

}  // namespace

// Build metadata after '+' is dropped first, then everything after the first '-' becomes the
// pre-release text, so "1.2.3-rc.1+b5" gives 1, 2, 3 with pre "rc.1". An empty pre-release, as in
// "1.2.3-", is refused.
std::optional<SemVer> parse_semver(std::string_view text) {
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  SemVer version;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    if (version.pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

// An entry holding only "label" comes out 800 by 600 with the default flags; a value of the wrong
// JSON type throws from get<T>().
WindowSpec parse_window_spec(const nlohmann::json& w) {
  WindowSpec spec;
  read(w, "label", spec.label);
  read(w, "create", spec.create);
  read(w, "url", spec.url);
  read(w, "title", spec.title);
  read(w, "width", spec.width);
  read(w, "height", spec.height);
  read_optional(w, "minWidth", spec.minWidth);
  read_optional(w, "minHeight", spec.minHeight);
  read_optional(w, "maxWidth", spec.maxWidth);
  read_optional(w, "maxHeight", spec.maxHeight);
  read_optional(w, "x", spec.x);
  read_optional(w, "y", spec.y);
  for (const auto& flag : kWindowFlags) read(w, flag.name, spec.*flag.member);
  read_optional(w, "userAgent", spec.userAgent);
  read_optional(w, "backgroundColor", spec.backgroundColor);
  read_optional(w, "parent", spec.parent);
  read_optional(w, "dataDirectory", spec.dataDirectory);
  return spec;
}

// The top-level strings and the app, security, build and bundle objects are required and throw
// through at() when absent, while a missing assetProtocolScope or icons list stays empty.
ShellConfig parse_shell_config(const nlohmann::json& d) {
  ShellConfig config;
  config.productName = d.at("productName").get<std::string>();
  config.mainBinaryName = d.at("mainBinaryName").get<std::string>();
  config.version = d.at("version").get<std::string>();
  config.identifier = d.at("identifier").get<std::string>();
  const auto& app = d.at("app");
  for (const auto& window : app.at("windows")) config.windows.push_back(parse_window_spec(window));
  read(app.at("security"), "assetProtocolScope", config.assetProtocolScope);
  config.devUrl = d.at("build").at("devUrl").get<std::string>();
  config.frontendDist = d.at("build").at("frontendDist").get<std::string>();
  read(d.at("bundle"), "icons", config.bundleIcons);
  // Kept as raw JSON, unchecked here.
  config.plugins = d.at("plugins");
  return config;
}

// Every field of the "package" object is required, and a version that parse_semver rejects throws
// runtime_error quoting the text.
PackageInfo parse_package_info(const nlohmann::json& d) {
  const auto& p = d.at("package");
  PackageInfo info;
  info.name = p.at("name").get<std::string>();
  auto version_text = p.at("version").get<std::string>();
  auto version = parse_semver(version_text);
  if (!version)
    throw std::runtime_error("the package version is not a semantic version: " + version_text);
  info.version = *version;
  info.authors = p.at("authors").get<std::string>();
  info.description = p.at("description").get<std::string>();
  info.packageName = p.at("packageName").get<std::string>();
  return info;
}

const nlohmann::json& embedded_config_document() {
  // The function-local static parses the bytes once, on the first call; if parsing throws, the
  // exception leaves that call and the next call tries again.
  static const nlohmann::json document = [] {
    auto bytes = embedded::shell_config_json();
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  }();
  return document;
}

}  // namespace ruvedoro
