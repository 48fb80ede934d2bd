/*
 * Lets pages listen for window focus, blur and destruction, and keeps a record of each web view's
 * last button press. listen adds a listener to one process-wide list, keyed by event name and
 * window label, together with the page and channel to notify. emit_window_event sends a message to
 * every matching listener. It is driven by GTK signals that are connected when a view first lands
 * in a window. attach_to_web_view must run for each view to install the press record and the
 * signal handlers.
 */
#include <array>
#include <vector>

#include "app/boundary.h"
#include "app/windows.h"
#include "operations.h"
#include "web_view_state.h"

namespace ruvedoro::ops {

namespace {

// The key under which attach_to_web_view stores a view's ButtonPress, read by remember_press and
// last_button_press.
constexpr const char* kPressKey = "ruvedoro-last-press";

struct Listener {
  // Returned to the page by listen and matched by unlisten.
  std::int64_t id;
  std::string event;
  std::string windowLabel;  // the window whose events are wanted
  ViewHandle view;          // the page that listens
  // The page's channel that receives the event messages.
  std::int64_t channel;
};

// Shared by listen, unlisten and emit_window_event; one list holds the listeners of all pages.
std::vector<Listener>& listeners() {
  static std::vector<Listener> all;
  return all;
}

constexpr std::size_t kMaxListeners = 256;

void listen(Call& call) {
  auto event = string_arg(call.args, "event");
  auto channel = channel_id(call.args.value("handler", nlohmann::json()));
  if (!event || !channel) {
    call.reply->reject("listen needs an event name and a handler channel");
    return;
  }
  // A target object with a string label picks the window to watch; otherwise, including when
  // target is not an object, the caller's own window is used.
  const auto target = call.args.value("target", nlohmann::json::object());
  std::string label =
      (target.is_object() ? string_arg(target, "label") : std::nullopt).value_or(call.windowLabel);
  // A page that forgets to unlisten must not grow the list without end.
  if (listeners().size() >= kMaxListeners) {
    call.reply->reject("too many event listeners");
    return;
  }
  // The counter only grows, so an id removed by unlisten is not handed out again in this process.
  static std::int64_t nextId = 1;
  const std::int64_t id = nextId++;
  listeners().push_back({id, *event, std::move(label), ViewHandle(call.view), *channel});
  call.reply->resolve(id);
}

void unlisten(Call& call) {
  // A missing or unknown id is not an error: the call resolves with null either way.
  if (auto id = integer_arg(call.args, "eventId")) {
    std::erase_if(listeners(), [&](const Listener& l) { return l.id == *id; });
  }
  call.reply->resolve(nullptr);
}

// Only single presses are stored; double and triple clicks arrive with other event types and leave
// the record unchanged.
gboolean remember_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS) {
    auto* press = static_cast<ButtonPress*>(g_object_get_data(G_OBJECT(widget), kPressKey));
    *press = {event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;  // the page still gets the press
}

void on_active_changed(GObject* window, GParamSpec*, gpointer) {
  guarded("a window's focus change", [&] {
    const bool active = gtk_window_is_active(GTK_WINDOW(window));
    emit_window_event(active ? "window-focus" : "window-blur", window_label(GTK_WINDOW(window)));
  });
}

void on_window_destroyed(GtkWidget* window, gpointer) {
  guarded("a window's end",
          [&] { emit_window_event("window-destroyed", window_label(GTK_WINDOW(window))); });
}

// A page's window.close() closes its window.
void on_close_requested(WebKitWebView* view, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(toplevel)) gtk_window_close(GTK_WINDOW(toplevel));
}

// The view is put into its window after the installer ran: connect once it has one.
void on_hierarchy_changed(GtkWidget* view, GtkWidget*, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  // The ruvedoro-events mark makes the signals connect once per window, even when several views,
  // or the same view again, are placed in it.
  if (!GTK_IS_WINDOW(toplevel) || g_object_get_data(G_OBJECT(toplevel), "ruvedoro-events")) return;
  g_object_set_data(G_OBJECT(toplevel), "ruvedoro-events", GINT_TO_POINTER(1));
  g_signal_connect(toplevel, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_window_destroyed), nullptr);
}

constexpr std::array kOperations = {
    Operation{"plugin:event|listen", listen},
    Operation{"plugin:event|unlisten", unlisten},
};

}  // namespace

std::span<const Operation> event_operations() { return kOperations; }

std::optional<ButtonPress> last_button_press(WebKitWebView* view) {
  auto* press = static_cast<ButtonPress*>(g_object_get_data(G_OBJECT(view), kPressKey));
  // A time of 0 is the value set in attach_to_web_view, so a view never pressed yields nullopt, as
  // does a view that was never attached.
  if (!press || press->time == 0) return std::nullopt;
  return *press;
}

void emit_window_event(const std::string& event, const std::string& windowLabel) {
  // Listeners of pages that are gone go first; the rest is copied, as a listener may unlisten
  // while being told.
  std::erase_if(listeners(), [](const Listener& l) { return !l.view.lock(); });
  const auto current = listeners();
  // A listener needs both the event name and the window label to match; several listeners of one
  // page are each told.
  for (const auto& l : current)
    if (l.event == event && l.windowLabel == windowLabel)
      send_to_channel(l.view, l.channel,
                      {{"event", event}, {"id", l.id}, {"payload", {{"label", windowLabel}}}});
}

void attach_to_web_view(WebKitWebView* view) {
  auto press = std::make_unique<ButtonPress>();
  // Zero means "no press yet" to last_button_press.
  press->time = 0;
  // The destroy callback takes the record back into a unique_ptr, freeing it when the view is
  // finalised or the key is set again.
  g_object_set_data_full(G_OBJECT(view), kPressKey, press.release(), [](gpointer data) {
    std::unique_ptr<ButtonPress>(static_cast<ButtonPress*>(data));
  });
  g_signal_connect(view, "button-press-event", G_CALLBACK(remember_press), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_close_requested), nullptr);
  g_signal_connect(view, "hierarchy-changed", G_CALLBACK(on_hierarchy_changed), nullptr);
}

}  // namespace ruvedoro::ops
