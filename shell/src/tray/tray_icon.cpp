#include "tray/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <iostream>
#include <stdexcept>

namespace ruvedoro {
namespace {

void on_item_activate(GtkMenuItem* item, gpointer app) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tray-item-id"));
  on_tray_menu_event(*static_cast<AppControl*>(app), id);
}

// The secondary activation reaches the target item as a mnemonic activation; answering it here
// keeps it from also choosing the item.
gboolean on_secondary_activate(GtkWidget*, gboolean, gpointer app) {
  on_tray_icon_event(*static_cast<AppControl*>(app),
                     {TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, std::cout);
  return TRUE;
}

GtkWidget* build_menu(AppControl& app, GtkWidget** first_item) {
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
    if (!*first_item) *first_item = item;
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace

void create_tray_icon(const std::string& id, const std::string& icon_path, AppControl& app) {
  AppIndicator* indicator =
      app_indicator_new(id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) throw std::runtime_error("cannot create the tray icon");
  GtkWidget* first_item = nullptr;
  GtkWidget* menu = build_menu(app, &first_item);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_secondary_activate_target(indicator, first_item);
  g_signal_connect(first_item, "mnemonic-activate", G_CALLBACK(on_secondary_activate), &app);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  // The indicator lives as long as the process: its reference is deliberately kept.
}

}  // namespace ruvedoro
