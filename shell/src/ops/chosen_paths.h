// Paths the user picked in a save dialog: each may be written once by the page that asked,
// even outside the application's folders, because the user named it.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace ruvedoro::ops {

void allow_chosen_path(WebKitWebView* view, const std::string& path);
// True once for a path allowed to this view, then never again.
bool take_chosen_path(WebKitWebView* view, const std::filesystem::path& resolved);

}  // namespace ruvedoro::ops
