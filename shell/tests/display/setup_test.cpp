// The setup step on a real display with the shell's own service factory: the updater is
// registered again and the new one is what answers the page's calls, since every call goes to
// the service registered under its name.
#include "app/setup.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "operations.h"

namespace ruvedoro::embedded {
const AssetTable& fixture_assets();
}

namespace ruvedoro {
namespace {

struct NoWindows : AppControl {
  WindowControl* find_window(std::string_view) override { return nullptr; }
  void exit(int) override {}
  void restart() override {}
};

// An "updater" that notes each call it gets and when it is released.
struct RecordingUpdater final : ops::OpsService {
  std::vector<std::string>* log;
  explicit RecordingUpdater(std::vector<std::string>* l) : OpsService("updater"), log(l) {}
  ~RecordingUpdater() override { log->push_back("released"); }
  bool handle(ops::Call& call) override {
    log->push_back(call.wireName);
    call.reply->resolve("recorded");
    return true;
  }
};

struct Answer {
  std::optional<bool> ok;
  std::string text;
};

// Dispatches an allowed call and runs the loop until it is answered.
Answer call(Application& app, const std::string& wireName) {
  auto answer = std::make_shared<Answer>();
  ops::Call c;
  c.wireName = wireName;
  c.args = nlohmann::json::object();
  c.windowLabel = "main";
  c.reply = std::make_shared<ops::Reply>([answer](bool ok, const std::string& text) {
    answer->ok = ok;
    answer->text = text;
  });
  ops::dispatch(c, app.services);
  c.reply.reset();
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  const guint tick = g_timeout_add(
      50, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
  while (!answer->ok && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return *answer;
}

TEST(Setup, TheUpdaterRegisteredAgainIsWhatAnswers) {
  gchar* home = g_dir_make_tmp("ruvedoro-setup-XXXXXX", nullptr);
  setenv("XDG_CACHE_HOME", home, 1);
  g_free(home);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";

  Application app;
  app.context = build_app_context(embedded::fixture_assets());
  set_current_application(&app);
  set_service_factory(ops::make_added_service);
  for (auto name : kAddedServices) app.services.add(make_service(name));
  std::vector<std::string> log;
  app.services.add(std::make_unique<RecordingUpdater>(&log));

  // Before the setup step the recording updater answers.
  EXPECT_EQ(call(app, "plugin:updater|check").text, "\"recorded\"");
  EXPECT_EQ(log, (std::vector<std::string>{"plugin:updater|check"}));

  NoWindows control;
  setup_app(app, control);
  EXPECT_EQ(app.services.names(),
            (std::vector<std::string_view>{"dialog", "fs", "http", "notification", "process",
                                           "shell", "updater"}));
  EXPECT_EQ(log, (std::vector<std::string>{"plugin:updater|check", "released"}));
  auto* updater = dynamic_cast<ops::OpsService*>(app.services.find("updater"));
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->settings(), app.context.config.plugins["updater"]);

  // The real updater now answers: with no endpoint compiled in there is never an update.
  const Answer checked = call(app, "plugin:updater|check");
  EXPECT_EQ(checked.ok, true) << checked.text;
  EXPECT_EQ(checked.text, "null");
  EXPECT_EQ(log.size(), 2u);
  // An operation no service has is refused, not run.
  EXPECT_EQ(call(app, "plugin:notification|notify").ok, false);
  EXPECT_EQ(call(app, "plugin:nothing|at_all").ok, false);
  worker_pool().shutdown();
  set_current_application(nullptr);
}

}  // namespace
}  // namespace ruvedoro
