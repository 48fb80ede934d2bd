/*
 * Window operations for the page; each handler either resolves or rejects its call once. Most go
 * through target_window, which takes the label argument or the caller's own window. It rejects a
 * different label from a page without a local origin, and it rejects an unknown label.
 * start_dragging instead always uses the caller's window and the last pointer press recorded for
 * its web view.
 */
#include <array>

#include "app/windows.h"
#include "operations.h"
#include "target_window.h"
#include "web_view_state.h"

namespace ruvedoro::ops {

GtkWindow* target_window(Call& call) {
  const std::string label = string_arg(call.args, "label").value_or(call.windowLabel);
  // A non-local page that passes its own label explicitly still passes; only a different label is
  // refused.
  if (!call.decision.localOrigin && label != call.windowLabel) {
    call.reply->reject("a page may act on its own window only");
    return nullptr;
  }
  GtkWindow* window = find_window(label);
  // On nullptr the rejection has already been sent, so callers must return without replying again.
  if (!window) call.reply->reject("no window with the label " + label);
  return window;
}

namespace {

void minimize(Call& call) {
  if (GtkWindow* window = target_window(call)) {
    gtk_window_iconify(window);
    call.reply->resolve(nullptr);
  }
}

void toggle_maximize(Call& call) {
  if (GtkWindow* window = target_window(call)) {
    // The branch follows the current state, so toggle_maximize and internal_toggle_maximize behave
    // identically.
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
    call.reply->resolve(nullptr);
  }
}

void close(Call& call) {
  if (GtkWindow* window = target_window(call)) {
    call.reply->resolve(nullptr);  // answered first: closing may destroy the caller
    gtk_window_close(window);
  }
}

// There is no target check here, so any page may list every window label.
void get_all_windows(Call& call) { call.reply->resolve(window_labels()); }

// Moves the caller's window with the pointer, from the press that started the drag.
void start_dragging(Call& call) {
  // Any label argument is ignored; the drag always moves the caller's window.
  GtkWindow* window = find_window(call.windowLabel);
  const auto press = last_button_press(call.view);
  if (!window || !press) {
    call.reply->reject("no pointer press to drag the window with");
    return;
  }
  // Root coordinates are truncated to whole pixels.
  gtk_window_begin_move_drag(window, static_cast<gint>(press->button),
                             static_cast<gint>(press->rootX), static_cast<gint>(press->rootY),
                             press->time);
  call.reply->resolve(nullptr);
}

constexpr std::array kOperations = {
    Operation{"plugin:window|minimize", minimize},
    Operation{"plugin:window|toggle_maximize", toggle_maximize},
    Operation{"plugin:window|internal_toggle_maximize", toggle_maximize},
    Operation{"plugin:window|close", close},
    Operation{"plugin:window|get_all_windows", get_all_windows},
    Operation{"plugin:window|start_dragging", start_dragging},
};

}  // namespace

std::span<const Operation> window_operations() { return kOperations; }

}  // namespace ruvedoro::ops
