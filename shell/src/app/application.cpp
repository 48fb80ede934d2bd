#include "app/application.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/windows.h"

namespace ruvedoro {
namespace {

Application* g_application = nullptr;

class GtkWindowControl final : public WindowControl {
 public:
  explicit GtkWindowControl(GtkWindow* window) : window_(window) {}
  void unminimize() override { gtk_window_deiconify(window_); }
  void set_skip_taskbar(bool skip) override { gtk_window_set_skip_taskbar_hint(window_, skip); }
  void focus() override { gtk_window_present_with_time(window_, gtk_get_current_event_time()); }

 private:
  GtkWindow* window_;
};

// The path, not /proc/self/exe itself: after a self-update the link names the replaced file.
std::string executable_path() {
  std::string path(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return "/proc/self/exe";
  path.resize(static_cast<std::size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace

void fatal_stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // At once: worker threads may still run, and no static object may be torn down under them.
  std::_Exit(101);
}

Application& current_application() { return *g_application; }
void set_current_application(Application* app) { g_application = app; }

WindowControl* GtkAppControl::find_window(std::string_view label) {
  GtkWindow* window = ruvedoro::find_window(label);
  if (!window) return nullptr;
  window_ = std::make_unique<GtkWindowControl>(window);
  return window_.get();
}

void GtkAppControl::exit(int code) {
  app_.exit_code = code;
  gtk_main_quit();
}

// The new instance is started first, then this one ends through the ordinary exit, so exactly one
// instance is left running.
void GtkAppControl::restart() {
  std::vector<char*> argv;
  std::string executable = executable_path();
  argv.push_back(executable.data());
  for (std::size_t i = 1; i < app_.arguments.size(); ++i) argv.push_back(app_.arguments[i].data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    std::fprintf(stderr, "failed to restart the application: %s\n", error->message);
    g_error_free(error);
    return;
  }
  exit(0);
}

}  // namespace ruvedoro
