// The shell's build-time configuration: config/shell.json compiled into the executable and
// turned into these records once, on the start-up thread. Nothing changes them at run time.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvedoro {

// One window as the configuration describes it. Also used for windows the page opens later.
struct WindowSpec {
  std::string label;
  bool create = false;
  std::string url;  // relative = a page of the embedded files; absolute = loaded as is
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> minWidth, minHeight, maxWidth, maxHeight, x, y;
  bool center = false;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool dragDropEnabled = true;
  bool allowLinkPreview = true;
  bool generalAutofillEnabled = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool useHttpsScheme = false;
  bool javascriptDisabled = false;
  bool devtools = false;
  std::optional<std::string> userAgent, backgroundColor, parent, dataDirectory;
};

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre;  // pre-release identifiers after "-", empty when none
  auto operator<=>(const SemVer&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt when the text is not a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string packageName;
};

struct ShellConfig {
  std::string productName;
  std::string mainBinaryName;
  std::string version;
  std::string identifier;
  std::vector<WindowSpec> windows;
  std::vector<std::string> assetProtocolScope;
  std::string devUrl;
  std::string frontendDist;
  std::vector<std::string> bundleIcons;
  nlohmann::json plugins;  // per-service settings, handed to each service when it starts
};

// Throws std::runtime_error (nlohmann's errors included) on a malformed document.
ShellConfig parse_shell_config(const nlohmann::json& document);
PackageInfo parse_package_info(const nlohmann::json& document);
WindowSpec parse_window_spec(const nlohmann::json& window);

// The configuration compiled into this executable.
const nlohmann::json& embedded_config_document();

}  // namespace ruvedoro
