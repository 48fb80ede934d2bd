#include "app/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "app/app_scheme.h"
#include "app/cloud_address.h"
#include "app/data_dirs.h"

namespace ruvedoro {
namespace {

constexpr const char* kLabelKey = "ruvedoro-window-label";

struct WindowRegistry {
  WebViewInstaller installer;
  WebKitWebContext* context = nullptr;
  std::vector<std::pair<std::string, GtkWindow*>> windows;  // creation order
};

WindowRegistry& registry() {
  static WindowRegistry instance;
  return instance;
}

// One page that lives as long as the window and loads its files from the executable: no
// back/forward or page cache, and the web process trims its caches well before it grows large.
constexpr guint kWebProcessMemoryLimitMb = 160;

WebKitMemoryPressureSettings* memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.3);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  return settings;
}

WebKitWebContext* context_with(WebKitWebsiteDataManager* manager) {
  WebKitMemoryPressureSettings* pressure = memory_pressure_settings();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  // The document-viewer model keeps no memory cache, so every script the page preloads
  // (modulepreload) was fetched, decompressed and sent a second time when the page used it;
  // with the browser model each file is fetched once, at no measurable cost in memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  return context;
}

WebKitWebContext* make_context(const ShellConfig& config) {
  WebKitMemoryPressureSettings* pressure = memory_pressure_settings();
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  webkit_memory_pressure_settings_free(pressure);
  auto dirs = resolve_app_dirs(config.identifier);
  if (const auto* reason = std::get_if<std::string>(&dirs)) {
    std::fprintf(stderr,
                 "failed to resolve the app local data directory, the webview falls back to its "
                 "default data directory: %s\n",
                 reason->c_str());
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(nullptr);
    WebKitWebContext* context = context_with(manager);
    g_object_unref(manager);
    return context;
  }
  const auto& app_dirs = std::get<AppDirs>(dirs);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", app_dirs.data.c_str(),
                                      "base-cache-directory", app_dirs.cache.c_str(), nullptr);
  WebKitWebContext* context = context_with(manager);
  g_object_unref(manager);
  const std::string cookies = app_dirs.data + "/cookies";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

void apply_settings(WebKitWebView* view, const WindowSpec& spec) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !spec.javascriptDisabled);
  webkit_settings_set_enable_developer_extras(settings, spec.devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // A business page of forms and tables: painting on the CPU spares each process the GL stack
  // (Mesa and LLVM, tens of megabytes) and a GL context that keeps busy under software rendering.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  if (spec.userAgent) webkit_settings_set_user_agent(settings, spec.userAgent->c_str());
  GdkRGBA colour;
  if (spec.backgroundColor && gdk_rgba_parse(&colour, spec.backgroundColor->c_str()))
    webkit_web_view_set_background_color(view, &colour);
}

// The back-end address `make run` chose reaches the page before its own scripts run.
void add_cloud_address(WebKitWebView* view) {
  const char* address = std::getenv(kCloudAddressVariable);
  if (!address) return;
  auto script = cloud_address_script(address);
  if (!script) {
    std::fprintf(stderr, "ignoring %s: not an http(s) origin\n", kCloudAddressVariable);
    return;
  }
  const std::string app_pages = std::string(kAppOrigin) + "/*";
  const char* const allow[] = {app_pages.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         user_script);
  webkit_user_script_unref(user_script);
}

// Until the web view has its first frame, the window shows what is drawn beneath it: the
// loading screen's bars, where the page draws them, instead of an empty grey or black area.
gboolean draw_loading_screen(GtkWidget* window, cairo_t* cr, gpointer) {
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  if (!view) return FALSE;
  GtkAllocation area;
  gtk_widget_get_allocation(view, &area);
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  // Five bars of 6 × 16 px (a 40 px group at 40 % height) above the caption's line.
  constexpr double kBarWidth = 6, kBarHeight = 16, kGroup = 40, kAboveCentre = 16;
  const double left = area.x + area.width / 2.0 - kGroup / 2;
  const double top = area.y + area.height / 2.0 - kAboveCentre - kBarHeight / 2;
  cairo_set_source_rgb(cr, 0x16 / 255.0, 0x5d / 255.0, 0xff / 255.0);
  for (int bar = 0; bar < 5; ++bar)
    cairo_rectangle(cr, left + bar * (kGroup - kBarWidth) / 4, top, kBarWidth, kBarHeight);
  cairo_fill(cr);
  cairo_restore(cr);
  return FALSE;
}

// The loading bars are drawn beneath the web view, seen until the page's first frame covers them.
void draw_loading_screen_beneath(GtkWindow* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: transparent; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  g_signal_connect(window, "draw", G_CALLBACK(draw_loading_screen), nullptr);
}

void apply_geometry(GtkWindow* window, const WindowSpec& spec) {
  gtk_window_set_default_size(window, static_cast<int>(spec.width), static_cast<int>(spec.height));
  GdkGeometry hints{};
  int mask = 0;
  if (spec.minWidth || spec.minHeight) {
    hints.min_width = static_cast<int>(spec.minWidth.value_or(0));
    hints.min_height = static_cast<int>(spec.minHeight.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (spec.maxWidth || spec.maxHeight) {
    hints.max_width = static_cast<int>(spec.maxWidth.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(spec.maxHeight.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  if (spec.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (spec.x && spec.y) {
    gtk_window_move(window, static_cast<int>(*spec.x), static_cast<int>(*spec.y));
  }
}

// Without decorations the page draws its own title bar. Under a compositor an empty client-side
// title bar keeps GTK's shadow and resize edges; without one a shadow cannot be drawn and the
// client-side frame would only add a border, so the window is bare.
void apply_frame(GtkWindow* window, const WindowSpec& spec) {
  if (spec.decorations) return;
  if (spec.shadow && gdk_screen_is_composited(gtk_window_get_screen(window))) {
    GtkWidget* empty_title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(empty_title_bar, TRUE);
    gtk_window_set_titlebar(window, empty_title_bar);
  } else {
    gtk_window_set_decorated(window, FALSE);
  }
}

void apply_behaviour(GtkWindow* window, const WindowSpec& spec) {
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_deletable(window, spec.closable);
  gtk_window_set_accept_focus(window, spec.focusable);
  gtk_window_set_focus_on_map(window, spec.focus);
  gtk_window_set_keep_above(window, spec.alwaysOnTop);
  gtk_window_set_keep_below(window, spec.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, spec.skipTaskbar);
  if (spec.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (spec.maximized) gtk_window_maximize(window);
  if (spec.fullscreen) gtk_window_fullscreen(window);
  if (spec.parent) {
    if (GtkWindow* parent = find_window(*spec.parent)) gtk_window_set_transient_for(window, parent);
  }
}

void forget_window(GtkWidget* widget, gpointer) {
  auto& windows = registry().windows;
  std::erase_if(windows, [&](const auto& entry) { return GTK_WIDGET(entry.second) == widget; });
  // The tray icon does not keep the process alive.
  if (windows.empty() && gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace

void set_web_view_installer(WebViewInstaller installer) {
  registry().installer = std::move(installer);
}

void init_web_context(const AppContext& context) {
  auto& state = registry();
  if (state.context) return;
  state.context = make_context(context.config);
  register_app_scheme(state.context, *context.assets);
}

WebKitWebContext* web_context() { return registry().context; }

WebKitWebView* create_web_view(const WindowSpec& spec) {
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), nullptr));
  apply_settings(view, spec);
  if (registry().installer) registry().installer(view, spec.label);
  add_cloud_address(view);
  return view;
}

GtkWindow* create_window(const WindowSpec& spec) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(spec.label.c_str()), g_free);
  apply_geometry(window, spec);
  apply_frame(window, spec);
  apply_behaviour(window, spec);
  // Only the application's own pages start with the loading screen.
  if (page_url(spec.url).starts_with(kAppOrigin)) draw_loading_screen_beneath(window);
  registry().windows.emplace_back(spec.label, window);
  g_signal_connect(window, "destroy", G_CALLBACK(forget_window), nullptr);

  WebKitWebView* view = create_web_view(spec);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, page_url(spec.url).c_str());
  if (spec.visible) gtk_widget_show_all(GTK_WIDGET(window));
  return window;
}

std::string page_url(std::string_view url) {
  if (url.find("://") != std::string_view::npos || url.starts_with("blob:") ||
      url.starts_with("about:") || url.starts_with("data:"))
    return std::string(url);
  while (url.starts_with('/')) url.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(url);
}

GtkWindow* find_window(std::string_view label) {
  for (const auto& [name, window] : registry().windows)
    if (name == label) return window;
  return nullptr;
}

WebKitWebView* find_web_view(std::string_view label) {
  GtkWindow* window = find_window(label);
  if (!window) return nullptr;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

std::string window_label(GtkWindow* window) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), kLabelKey));
  return label ? label : "";
}

std::vector<std::string> window_labels() {
  std::vector<std::string> labels;
  for (const auto& entry : registry().windows) labels.push_back(entry.first);
  return labels;
}

}  // namespace ruvedoro
