// Tray icon and tray menu handlers against a fake application and window.
#include "tray/tray_handlers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ruvedoro {
namespace {

// Each window call is recorded as one word in the log it shares with its app, so a test can
// compare the whole order of calls against one list.
struct FakeWindow : WindowControl {
  std::vector<std::string>* log;
  explicit FakeWindow(std::vector<std::string>* l) : log(l) {}
  void unminimize() override { log->push_back("unminimize"); }
  void set_skip_taskbar(bool skip) override {
    log->push_back(skip ? "skip-taskbar" : "show-in-taskbar");
  }
  void focus() override { log->push_back("focus"); }
};

// Lookups, exits and restarts go into the same log the main window writes to, so app and window
// calls interleave in call order; find_window answers only for the label "main" and only while
// has_main is true, otherwise it returns null.
struct FakeApp : AppControl {
  std::vector<std::string> log;
  bool has_main = true;
  FakeWindow main{&log};
  WindowControl* find_window(std::string_view label) override {
    log.push_back("find " + std::string(label));
    return has_main && label == "main" ? &main : nullptr;
  }
  void exit(int code) override { log.push_back("exit " + std::to_string(code)); }
  void restart() override { log.push_back("restart"); }
};

// Restoring the main window means looking it up, then unminimizing it, putting it back in the
// taskbar and focusing it, in exactly this order.
const std::vector<std::string> kRestore = {"find main", "unminimize", "show-in-taskbar", "focus"};

TEST(TrayIconHandler, OnlyTheLeftButtonReleaseRestoresTheMainWindow) {
  struct Case {
    TrayIconEvent event;
    bool acts;
  };
  // Only a left-button Click whose state is Up should write the line and restore; the same button
  // pressed Down, the other buttons, a double click and the pointer events Enter, Move and Leave
  // (whose other fields are left value-initialized) must do nothing at all.
  const Case cases[] = {
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, true},
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Down}, false},
      {{TrayEventKind::Click, MouseButton::Right, ButtonState::Up}, false},
      {{TrayEventKind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {{TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {{TrayEventKind::Enter}, false},
      {{TrayEventKind::Move}, false},
      {{TrayEventKind::Leave}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A fresh app for each case, so no case's log carries over into the next.
    FakeApp app;
    std::ostringstream out;
    on_tray_icon_event(app, cases[i].event, out);
    EXPECT_EQ(out.str(), cases[i].acts ? "left click pressed and released\n" : "") << "case " << i;
    EXPECT_EQ(app.log, cases[i].acts ? kRestore : std::vector<std::string>{}) << "case " << i;
  }
}

// The line is written before the lookup and does not depend on it; when the lookup fails, the log
// stops right after "find main".
TEST(TrayIconHandler, WithoutAMainWindowOnlyTheLineIsWritten) {
  FakeApp app;
  app.has_main = false;
  std::ostringstream out;
  on_tray_icon_event(app, {TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, out);
  EXPECT_EQ(out.str(), "left click pressed and released\n");
  EXPECT_EQ(app.log, std::vector<std::string>{"find main"});
}

TEST(TrayMenuHandler, DispatchesByExactId) {
  struct Case {
    const char* id;
    std::vector<std::string> log;
  };
  // Ids match byte for byte: "Quit", a trailing space and the empty string produce no calls, not
  // even a lookup.
  const Case cases[] = {
      {"quit", {"exit 0"}}, {"relaunch", {"restart"}}, {"dashboard", kRestore},
      {"Quit", {}},         {"dashboard ", {}},        {"", {}},
  };
  for (const auto& c : cases) {
    FakeApp app;
    on_tray_menu_event(app, c.id);
    EXPECT_EQ(app.log, c.log) << '"' << c.id << '"';
  }
}

TEST(TrayMenuHandler, DashboardWithoutMainWindowDoesNothing) {
  FakeApp app;
  app.has_main = false;
  on_tray_menu_event(app, "dashboard");
  EXPECT_EQ(app.log, std::vector<std::string>{"find main"});
}

// Pins both the order of kTrayMenu and each entry's id and label.
TEST(TrayMenu, ItemsInOrder) {
  std::vector<std::pair<std::string_view, std::string_view>> items;
  for (const auto& item : kTrayMenu) items.emplace_back(item.id, item.text);
  EXPECT_EQ(items, (std::vector<std::pair<std::string_view, std::string_view>>{
                       {"dashboard", "回到面板"}, {"relaunch", "重启应用"}, {"quit", "退出"}}));
}

}  // namespace
}  // namespace ruvedoro
