#include <algorithm>
#include <array>
#include <cctype>

#include "app/windows.h"
#include "config/shell_config.h"
#include "operations.h"
#include "url_pattern.h"

namespace ruvedoro::ops {

namespace {

bool valid_label(const std::string& label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == ':';
  });
}

// A relative address is a page of the embedded files; an absolute one must be a web page.
bool loadable(const std::string& url) {
  auto parsed = grants::parse_url(url);
  if (!parsed) return url.find(':') == std::string::npos;
  return parsed->scheme == "http" || parsed->scheme == "https" || parsed->scheme == "blob" ||
         grants::same_origin(url, kAppOrigin);
}

void create_webview_window(Call& call) {
  const auto& options = call.args.value("options", nlohmann::json());
  if (!options.is_object()) {
    call.reply->reject("create_webview_window needs options");
    return;
  }
  WindowSpec spec = parse_window_spec(options);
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
