// What the tray icon and its menu do, kept apart from GTK so it can be tested with fakes.
#pragma once

#include <ostream>
#include <string_view>

namespace ruvedoro {

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
  TrayEventKind kind;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void unminimize() = 0;
  virtual void set_skip_taskbar(bool skip) = 0;
  virtual void focus() = 0;
};

class AppControl {
 public:
  virtual ~AppControl() = default;
  virtual WindowControl* find_window(std::string_view label) = 0;  // nullptr when none is open
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
};

inline constexpr TrayMenuItem kTrayMenu[] = {
    {"dashboard", "回到面板"},
    {"relaunch", "重启应用"},
    {"quit", "退出"},
};

// Only the release of the left button counts: it writes a line to `out` and brings back `main`.
void on_tray_icon_event(AppControl& app, const TrayIconEvent& event, std::ostream& out);
void on_tray_menu_event(AppControl& app, std::string_view id);

}  // namespace ruvedoro
