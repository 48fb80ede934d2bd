// The tray icon against the smoke test's stand-in tray host on the test's own session bus (run
// under Xvfb and dbus-run-session). AppIndicator's start-up race with the host is lost on purpose
// in one case: the icon must reach the host all the same, and reach it once when the race is won.
#include "tray/tray_icon.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

bool g_lose_host_lookup = false;

}  // namespace

// AppIndicator makes its proxy for the tray host with this call, and GLib drops it when
// AppIndicator has found the host before it had its bus connection. Dropping it here leaves the
// indicator as it is after that lost race.
extern "C" void g_dbus_proxy_new(GDBusConnection* connection, GDBusProxyFlags flags,
                                 GDBusInterfaceInfo* info, const gchar* name,
                                 const gchar* object_path, const gchar* interface_name,
                                 GCancellable* cancellable, GAsyncReadyCallback callback,
                                 gpointer user_data) {
  if (g_lose_host_lookup && g_strcmp0(name, "org.kde.StatusNotifierWatcher") == 0) return;
  static const auto real =
      reinterpret_cast<decltype(&g_dbus_proxy_new)>(dlsym(RTLD_NEXT, "g_dbus_proxy_new"));
  real(connection, flags, info, name, object_path, interface_name, cancellable, callback,
       user_data);
}

namespace ruvedoro {
namespace {

struct NoApp : AppControl {
  WindowControl* find_window(std::string_view) override { return nullptr; }
  void exit(int) override {}
  void restart() override {}
};

// Runs the loop for `seconds`.
void run_for(int seconds) {
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  const guint tick = g_timeout_add(
      50, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
}

std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TrayIconTest : public testing::Test {
 protected:
  // One tray host for the process, as on a desktop; each test's icon has an id of its own.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    gchar* folder = g_dir_make_tmp("ruvedoro-tray-XXXXXX", nullptr);
    record_ = std::string(folder) + "/tray";
    g_free(folder);
    host_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, FAKE_TRAY_HOST,
                             record_.c_str(), nullptr);
    ASSERT_NE(host_, nullptr);
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(host_));
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    const bool ready = g_strcmp0(line, "ready") == 0;
    g_free(line);
    g_object_unref(out);
    ASSERT_TRUE(ready) << "the fake tray host did not start";
  }
  static void TearDownTestSuite() {
    if (host_) g_subprocess_force_exit(host_);
  }

  // Starts an icon, gives it time well past its offer to the host and returns, for each time the
  // icon at `path` was registered, the icon the host then read from it.
  std::vector<std::string> start_icon(const std::string& id, const std::string& path) {
    create_tray_icon(id, "ruvedoro-test-icon", app_);
    run_for(4);
    const auto lines = lines_of(record_);
    std::vector<std::string> icons;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i].starts_with("item ") && lines[i].ends_with(" " + path))
        icons.push_back(lines[i + 1]);
    return icons;
  }

  static inline std::string record_;
  static inline GSubprocess* host_ = nullptr;
  NoApp app_;
};

TEST_F(TrayIconTest, ReachesTheHostOnceWhenAppIndicatorConnects) {
  EXPECT_EQ(start_icon("com.example.won", "/org/ayatana/NotificationItem/com_example_won"),
            std::vector<std::string>{"icon ruvedoro-test-icon"});
}

TEST_F(TrayIconTest, ReachesTheHostWhenAppIndicatorLosesItsStartUpRace) {
  g_lose_host_lookup = true;
  EXPECT_EQ(
      start_icon("com.example.lost-race", "/org/ayatana/NotificationItem/com_example_lost_race"),
      std::vector<std::string>{"icon ruvedoro-test-icon"});
}

}  // namespace
}  // namespace ruvedoro
