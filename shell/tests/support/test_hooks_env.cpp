// The test build's seams, each inert unless its environment variable is set:
// - RUVEDORO_TEST_CONTROL=<fifo>: lines read from the FIFO are handled as the tray would
//   ("dashboard", "relaunch", "quit"), and "eval <script>" runs the script in the main window's
//   page and prints "eval: <result>" on standard output;
// - RUVEDORO_TEST_SAVE_DIR=<folder>: every save dialog answers that folder joined with the
//   suggested file name (no suggested name: cancelled), without showing;
// - RUVEDORO_TEST_MESSAGE_ANSWER=<button>: every message box answers it without showing;
// - RUVEDORO_TEST_UPDATER_CONFIG=<file>: the updater's endpoints and key come from that JSON file.
// Only the smoke tests' executables link this file; the shipped program has none of it.
#include <fcntl.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/boundary.h"
#include "app/test_hooks.h"
#include "app/windows.h"
#include "tray/tray_handlers.h"

namespace ruvedoro {
namespace {

void print_result(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::cout << "eval error: " << error->message << std::endl;
    g_error_free(error);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::cout << "eval: " << text << std::endl;
  g_free(text);
  g_object_unref(value);
}

void read_commands(GIOChannel* channel, AppControl& app);

void evaluate_in_main(const std::string& script) {
  if (WebKitWebView* view = find_web_view("main"))
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        print_result, nullptr);
}

gboolean on_control_input(GIOChannel* channel, GIOCondition, gpointer app_pointer) {
  guarded("the test control",
          [&] { read_commands(channel, *static_cast<AppControl*>(app_pointer)); });
  return G_SOURCE_CONTINUE;
}

void read_commands(GIOChannel* channel, AppControl& app) {
  gchar* line = nullptr;
  gsize length = 0;
  while (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
    std::string command(line, length);
    g_free(line);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
      command.pop_back();
    if (command.starts_with("eval ")) {
      evaluate_in_main(command.substr(5));
    } else {
      on_tray_menu_event(app, command);
    }
  }
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void watch_test_control(AppControl& app) {
  const char* path = std::getenv("RUVEDORO_TEST_CONTROL");
  if (!path || !*path) return;
  // Opened for reading and writing, so the FIFO never reports end of file between writers.
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "cannot open the test control FIFO " << path << "\n";
    return;
  }
  GIOChannel* channel = g_io_channel_unix_new(fd);
  g_io_channel_set_close_on_unref(channel, TRUE);
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
  g_io_add_watch(channel, G_IO_IN, on_control_input, &app);
  g_io_channel_unref(channel);
}

class EnvironmentHooks final : public TestHooks {
 public:
  std::optional<std::optional<std::string>> save_answer(const std::string& suggested) override {
    auto folder = variable("RUVEDORO_TEST_SAVE_DIR");
    if (!folder) return std::nullopt;
    const std::filesystem::path name = std::filesystem::path(suggested).filename();
    if (name.empty()) return std::optional<std::string>();
    return std::optional<std::string>((std::filesystem::path(*folder) / name).string());
  }
  std::optional<std::string> message_answer() override {
    return variable("RUVEDORO_TEST_MESSAGE_ANSWER");
  }
  std::optional<nlohmann::json> updater_settings() override {
    auto file = variable("RUVEDORO_TEST_UPDATER_CONFIG");
    if (!file) return std::nullopt;
    std::ifstream in(*file);
    return nlohmann::json::parse(in, nullptr, false);
  }
  void start(AppControl& control) override { watch_test_control(control); }
};

}  // namespace

void install_test_hooks() {
  static EnvironmentHooks hooks;
  set_test_hooks(&hooks);
}

}  // namespace ruvedoro
