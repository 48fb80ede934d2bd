/*
 * Lets a test drive the running shell through a FIFO named by RUVEDORO_TEST_CONTROL. A line of the
 * form "eval <script>" runs in the main web view, and its result or error is printed on standard
 * output. Any other line goes to on_tray_menu_event as a tray command. Nothing is watched when the
 * variable is empty or the FIFO cannot be opened.
 */
#include "app/test_control.h"

#include <fcntl.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/windows.h"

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

void evaluate_in_main(const std::string& script) {
  if (WebKitWebView* view = find_web_view("main"))
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        print_result, nullptr);
}

gboolean on_control_input(GIOChannel* channel, GIOCondition, gpointer app_pointer) {
  auto& app = *static_cast<AppControl*>(app_pointer);
  gchar* line = nullptr;
  gsize length = 0;
  // Reads until no full line remains, so one wake-up handles every line written so far.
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
  return G_SOURCE_CONTINUE;
}

}  // namespace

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
  // The watch holds its own reference to the channel, which stays open until the watch is removed.
  g_io_channel_unref(channel);
}

}  // namespace ruvedoro
