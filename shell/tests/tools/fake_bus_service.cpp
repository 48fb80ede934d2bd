#include "fake_bus_service.h"

#include <cstdio>
#include <fstream>

namespace fake_bus {
namespace {

std::string g_record_path;

struct Running {
  const Service& service;
  GMainLoop* loop;
};

void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
  const Service& service = static_cast<Running*>(data)->service;
  // Only interfaces[0] is registered, and the parsed node is released once registration returns.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(service.introspection, nullptr);
  g_dbus_connection_register_object(connection, service.objectPath, node->interfaces[0],
                                    &service.vtable, nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  // Flushing matters because stdout is usually a pipe to the test, where buffering would hold the
  // line back.
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  auto* running = static_cast<Running*>(data);
  std::fprintf(stderr, "%s: cannot own %s\n", running->service.program, running->service.busName);
  g_main_loop_quit(running->loop);
}

}  // namespace

void record(const std::string& line) {
  // The file is opened per line in append mode, and the stream closes at return, so each line is
  // written out before record returns.
  std::ofstream out(g_record_path, std::ios::app);
  out << line << '\n';
}

int run(const Service& service, int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <record file>\n", service.program);
    return 2;
  }
  g_record_path = argv[1];
  // running lives on this frame for the whole loop, and every callback gets its address.
  Running running{service, g_main_loop_new(nullptr, FALSE)};
  g_bus_own_name(G_BUS_TYPE_SESSION, service.busName, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_name_lost, &running, nullptr);
  g_main_loop_run(running.loop);
  g_main_loop_unref(running.loop);
  // Returns 1 because the loop only stops after the name is lost.
  return 1;
}

}  // namespace fake_bus
