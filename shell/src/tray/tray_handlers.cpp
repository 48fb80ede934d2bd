#include "tray/tray_handlers.h"

namespace ruvedoro {
namespace {

// Unminimize, back in the taskbar, then focus: in this order, whatever each one does.
void restore_main_window(AppControl& app) {
  WindowControl* window = app.find_window("main");
  if (!window) return;
  window->unminimize();
  window->set_skip_taskbar(false);
  window->focus();
}

}  // namespace

void on_tray_icon_event(AppControl& app, const TrayIconEvent& event, std::ostream& out) {
  if (event.kind != TrayEventKind::Click || event.button != MouseButton::Left ||
      event.state != ButtonState::Up)
    return;
  out << "left click pressed and released\n" << std::flush;
  restore_main_window(app);
}

void on_tray_menu_event(AppControl& app, std::string_view id) {
  if (id == "quit") {
    app.exit(0);
  } else if (id == "relaunch") {
    app.restart();
  } else if (id == "dashboard") {
    restore_main_window(app);
  }
}

}  // namespace ruvedoro
