#include "app/test_control.h"

#include <fcntl.h>
#include <glib.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace ruvedoro {
namespace {

gboolean on_control_input(GIOChannel* channel, GIOCondition, gpointer app_pointer) {
  auto& app = *static_cast<AppControl*>(app_pointer);
  gchar* line = nullptr;
  gsize length = 0;
  while (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
    std::string command(line, length);
    g_free(line);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
      command.pop_back();
    if (command == "click") {
      on_tray_icon_event(app, {TrayEventKind::Click, MouseButton::Left, ButtonState::Up},
                         std::cout);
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
  g_io_channel_unref(channel);
}

}  // namespace ruvedoro
