// fake_tray_host <record file>: a stand-in tray host on the session bus. It owns
// org.kde.StatusNotifierWatcher, and for every tray icon that registers it reads the icon's menu
// (once it is served) and appends to the record file:
//   item <bus name> <object path>
//   icon <icon name or file>
//   menu <menu object path>
//   entry <id> <label>          (one line per top-level menu entry, in menu order)
// Tests then drive the icon over D-Bus as a desktop's tray would. Prints "ready" once it owns
// the name.
#include <memory>
#include <string>

#include "fake_bus_service.h"

namespace {

constexpr const char* kInterface = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

using fake_bus::record;

GVariant* call(GDBusConnection* bus, const std::string& name, const std::string& path,
               const char* interface, const char* method, GVariant* arguments) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method, arguments,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    record(std::string("error ") + method + ": " + error->message);
    g_error_free(error);
  }
  return reply;
}

// A text or object-path property of the item; empty when it cannot be read.
std::string item_property(GDBusConnection* bus, const std::string& name, const std::string& path,
                          const char* property) {
  GVariant* reply = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
  if (!reply) return "";
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  std::string value = g_variant_get_string(boxed, nullptr);
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return value;
}

// Records the menu's top-level entries; false when the menu cannot be read.
bool record_entries(GDBusConnection* bus, const std::string& name, const std::string& menu_path) {
  const gchar* no_properties[] = {nullptr};
  GVariant* layout = call(bus, name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii^as)", 0, -1, no_properties));
  if (!layout) return false;
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed_child = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed_child);
    g_variant_unref(boxed_child);
    gint32 id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* properties = g_variant_get_child_value(child, 1);
    const gchar* label = "";
    g_variant_lookup(properties, "label", "&s", &label);
    record("entry " + std::to_string(id) + " " + label);
    g_variant_unref(properties);
    g_variant_unref(child);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  return true;
}

struct UnreadMenu {
  std::string name;
  std::string path;
  guint subscription = 0;
};

void on_layout_updated(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant*, gpointer data) {
  const auto& menu = *static_cast<UnreadMenu*>(data);
  if (record_entries(bus, menu.name, menu.path))
    g_dbus_connection_signal_unsubscribe(bus, menu.subscription);
}

// An icon's menu may be served a moment after the icon registers (its server fetches the bus on
// its own): like a desktop's tray, the host then reads it when it announces its layout. It listens
// before its first read, so the announcement cannot fall between the two.
void record_menu(GDBusConnection* bus, const std::string& name, const std::string& item_path) {
  std::string menu_path = item_property(bus, name, item_path, "Menu");
  if (menu_path.empty()) return;
  record("menu " + menu_path);

  auto unread = std::make_unique<UnreadMenu>(UnreadMenu{name, menu_path});
  UnreadMenu& menu = *unread;
  menu.subscription = g_dbus_connection_signal_subscribe(
      bus, name.c_str(), "com.canonical.dbusmenu", "LayoutUpdated", menu_path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_layout_updated, unread.release(),
      [](gpointer data) { std::unique_ptr<UnreadMenu>(static_cast<UnreadMenu*>(data)); });
  if (record_entries(bus, name, menu_path))
    g_dbus_connection_signal_unsubscribe(bus, menu.subscription);
}

void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (std::string(method) != "RegisterStatusNotifierItem") return;
  const gchar* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  // An item names either its object path (on the caller's connection) or its bus name.
  std::string name = service[0] == '/' ? sender : service;
  std::string path = service[0] == '/' ? service : "/StatusNotifierItem";
  record("item " + name + " " + path);
  record("icon " + item_property(bus, name, path, "IconName"));
  record_menu(bus, name, path);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* property, GError**, gpointer) {
  std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  static const fake_bus::Service kService = {"fake_tray_host",
                                             "org.kde.StatusNotifierWatcher",
                                             "/StatusNotifierWatcher",
                                             kInterface,
                                             {on_call, on_property, nullptr, {}}};
  return fake_bus::run(kService, argc, argv);
}
