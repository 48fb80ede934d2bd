#include "tray/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <iostream>
#include <stdexcept>
#include <string_view>

#include "app/boundary.h"

namespace ruvedoro {
namespace {

void on_item_activate(GtkMenuItem* item, gpointer app) {
  guarded("a tray menu item", [&] {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tray-item-id"));
    on_tray_menu_event(*static_cast<AppControl*>(app), id ? id : "");
  });
}

constexpr std::string_view kItemInterface = "org.kde.StatusNotifierItem";

bool is_secondary_activation(GDBusMessage* message) {
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  const char* interface = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  if (!interface || !member || interface != kItemInterface) return false;
  return std::string_view(member) == "SecondaryActivate" ||
         std::string_view(member) == "XAyatanaSecondaryActivate";
}

gboolean run_click_handler(gpointer app) {
  guarded("a tray icon click", [&] {
    on_tray_icon_event(*static_cast<AppControl*>(app),
                       {TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, std::cout);
  });
  return G_SOURCE_REMOVE;
}

// AppIndicator only knows how to turn a secondary activation into a menu item's activation,
// indistinguishable from choosing the item. So the call is answered here, on the bus's worker
// thread, and the click handler runs on the main thread.
GDBusMessage* answer_secondary_activation(GDBusConnection* bus, GDBusMessage* message,
                                          gboolean incoming, gpointer app) {
  if (!incoming || !is_secondary_activation(message)) return message;
  if (!(g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED)) {
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
  }
  g_object_unref(message);
  g_main_context_invoke(nullptr, run_click_handler, app);
  return nullptr;
}

void watch_secondary_activation(AppControl& app) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;  // no session bus: no tray host can call anyway
  g_dbus_connection_add_filter(bus, answer_secondary_activation, &app, nullptr);
  g_object_unref(bus);  // AppIndicator holds the same shared connection for the process
}

// AppIndicator (0.5.92) looks the tray host up and fetches its own bus connection as two separate
// asynchronous steps. When the host is found first, as happens on a busy machine, the indicator
// never offers its icon to the host (GLib only reports that g_dbus_proxy_new got no connection)
// and the icon stays missing until the host restarts. So once both steps are long done, an icon
// the indicator has not connected to a host is offered here, as the indicator would have offered
// it (hosts take a repeated offer of the same icon as one).
constexpr guint kOfferDelaySeconds = 2;
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// Where AppIndicator serves the icon: its id with each character other than an ASCII letter or
// digit made '_'.
std::string item_path(std::string_view id) {
  std::string path = "/org/ayatana/NotificationItem/";
  for (char c : id) path += g_ascii_isalnum(c) ? c : '_';
  return path;
}

gboolean offer_unconnected_icon(gpointer indicator) {
  guarded("offering the tray icon", [&] {
    gboolean connected = FALSE;
    g_object_get(indicator, "connected", &connected, nullptr);
    if (connected) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    const std::string path = item_path(app_indicator_get_id(APP_INDICATOR(indicator)));
    // No reply wanted: without a host there is nobody to offer the icon to.
    g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", path.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    g_object_unref(bus);
  });
  return G_SOURCE_REMOVE;
}

GtkWidget* build_menu(AppControl& app) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : kTrayMenu) {
    std::string text(entry.text);
    GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
    if (!item)
      throw std::runtime_error("cannot create the tray menu item " + std::string(entry.id));
    g_object_set_data_full(G_OBJECT(item), "tray-item-id",
                           g_strndup(entry.id.data(), entry.id.size()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), &app);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace

void create_tray_icon(const std::string& id, const std::string& icon_path, AppControl& app) {
  AppIndicator* indicator =
      app_indicator_new(id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) throw std::runtime_error("cannot create the tray icon");
  watch_secondary_activation(app);
  app_indicator_set_menu(indicator, GTK_MENU(build_menu(app)));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  g_timeout_add_seconds(kOfferDelaySeconds, offer_unconnected_icon, indicator);
  // The indicator lives as long as the process: its reference is deliberately kept.
}

}  // namespace ruvedoro
