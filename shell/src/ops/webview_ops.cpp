/*
 * Creates further web view windows on the page's request. create_webview_window parses the options
 * into a WindowSpec, then checks in turn the numeric ranges, the window count, the label's
 * characters, that the label is unused, and that the address is loadable. It creates the window
 * and resolves only when every check passes; the first failing check rejects.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "app/windows.h"
#include "config/shell_config.h"
#include "operations.h"
#include "url_pattern.h"

namespace ruvedoro::ops {

namespace {

// Compared with the number of labels window_labels() returns, so a request made while 16 exist is
// refused.
constexpr std::size_t kMaxWindows = 16;

// A label is 1 to 64 ASCII letters, digits, '-', '_', '/' or ':'. "settings/main" passes, while
// "my window" fails on the space.
bool valid_label(const std::string& label) {
  return !label.empty() && label.size() <= 64 &&
         std::all_of(label.begin(), label.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == ':';
         });
}

// A relative address is a page of the embedded files; an absolute one must be a web page.
bool loadable(const std::string& url) {
  auto parsed = grants::parse_url(url);
  // An address that does not parse counts as relative only when it contains no ':' at all.
  if (!parsed) return url.find(':') == std::string::npos;
  return parsed->scheme == "http" || parsed->scheme == "https" || parsed->scheme == "blob" ||
         grants::same_origin(url, kAppOrigin);
}

// Sizes and positions the window system can take (the page may send any number).
bool sizes_in_range(const WindowSpec& spec) {
  auto in = [](double value, double low, double high) {
    // Bounds are inclusive, and NaN and infinite values fail.
    return std::isfinite(value) && value >= low && value <= high;
  };
  auto optional_in = [&](const std::optional<double>& value, double low, double high) {
    return !value || in(*value, low, high);
  };
  constexpr double kSize = 16384, kPosition = 65536;
  // Width and height must be at least 1. Minimums and maximums may be absent or 0, and x and y may
  // go as low as -65536.
  return in(spec.width, 1, kSize) && in(spec.height, 1, kSize) &&
         optional_in(spec.minWidth, 0, kSize) && optional_in(spec.minHeight, 0, kSize) &&
         optional_in(spec.maxWidth, 0, kSize) && optional_in(spec.maxHeight, 0, kSize) &&
         optional_in(spec.x, -kPosition, kPosition) && optional_in(spec.y, -kPosition, kPosition);
}

void create_webview_window(Call& call) {
  const auto& options = call.args.value("options", nlohmann::json());
  if (!options.is_object()) {
    call.reply->reject("create_webview_window needs options");
    return;
  }
  // Parsing runs before every check, so a wrongly typed option fails even when the window limit is
  // already reached.
  WindowSpec spec = parse_window_spec(options);  // throws on a value of the wrong type
  if (!sizes_in_range(spec)) {
    call.reply->reject("window sizes or positions out of range");
    return;
  }
  if (window_labels().size() >= kMaxWindows) {
    call.reply->reject("too many windows");
    return;
  }
  if (!valid_label(spec.label)) {
    call.reply->reject("invalid window label: " + spec.label);
    return;
  }
  if (find_window(spec.label)) {
    call.reply->reject("a window with the label " + spec.label + " already exists");
    return;
  }
  if (!loadable(spec.url)) {
    call.reply->reject("a window cannot load " + spec.url);
    return;
  }
  create_window(spec);
  call.reply->resolve(nullptr);
}

constexpr std::array kOperations = {
    Operation{"plugin:webview|create_webview_window", create_webview_window},
};

}  // namespace

std::span<const Operation> webview_operations() { return kOperations; }

}  // namespace ruvedoro::ops
