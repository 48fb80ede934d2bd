// Windows and web views. Every web view of the shell is made by create_web_view, so code that
// must reach each page (the page<->shell bridge, injected scripts) registers one installer at
// start-up and sees every web view, with its window label, before the web view loads anything:
//
//   ruvedoro::set_web_view_installer([](WebKitWebView* view, const std::string& label) { ... });
//
// create_window makes a window from a WindowSpec (the main window at start-up; "webWin",
// "printWindow" and the like when the page asks), registers it under its label, and loads
// spec.url: a relative url is a page of the embedded files (app://localhost/<url>), an absolute
// one is loaded as it is. All web views share one web context, so one origin and one storage.
// All functions here run on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "config/shell_config.h"

namespace ruvedoro {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

using WebViewInstaller = std::function<void(WebKitWebView*, const std::string& label)>;

// Set once, at start-up, before the first window exists. Default: none.
void set_web_view_installer(WebViewInstaller installer);

// Once, before the first web view: the shared web context with the `app` scheme serving the
// embedded files and its storage under the application's local data folder.
void init_web_context(const AppContext& context);
WebKitWebContext* web_context();

// A web view in the shared context with the window's settings applied and the installer run;
// nothing is loaded yet.
WebKitWebView* create_web_view(const WindowSpec& spec);

// A window with its web view, shown and loading spec.url. Closing the last window ends the
// event loop. Returns the window; its label is also what window_label() answers.
GtkWindow* create_window(const WindowSpec& spec);

// The address a WindowSpec url stands for.
std::string page_url(std::string_view url);

GtkWindow* find_window(std::string_view label);
WebKitWebView* find_web_view(std::string_view label);
std::string window_label(GtkWindow* window);
std::vector<std::string> window_labels();  // in creation order

}  // namespace ruvedoro
