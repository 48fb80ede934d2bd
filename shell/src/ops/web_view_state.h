// What the shell keeps per web view for the operations: the last pointer press (to start a
// window drag from) and the listeners of window events.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ruvedoro::ops {

struct ButtonPress {
  guint button = 1;
  double rootX = 0, rootY = 0;
  guint32 time = 0;
};

std::optional<ButtonPress> last_button_press(WebKitWebView* view);

// Window events delivered to listeners: "window-focus", "window-blur", "window-destroyed".
void emit_window_event(const std::string& event, const std::string& windowLabel);

}  // namespace ruvedoro::ops
