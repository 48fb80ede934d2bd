/*
 * Routes a page call to a service by the name between "plugin:" and "|" in its wire name. The name
 * is looked up first among the given services, then among three built-in table services; the
 * chosen service handles the call, or the call is rejected as unsupported. TableService handles a
 * call by matching the whole wire name against its operation list. make_added_service builds a
 * service for a name and never returns null.
 */
#include <algorithm>
#include <array>

#include "operations.h"

namespace ruvedoro::ops {

namespace {

// The service name of "plugin:<service>|<operation>", empty for any other form.
std::string_view service_of(std::string_view wireName) {
  constexpr std::string_view kPrefix = "plugin:";
  const auto bar = wireName.find('|');
  // Example: "plugin:fs|write_file" has the bar at 9 and a prefix of 7 characters, so substr(7, 2)
  // gives "fs"; a name without the prefix or without a bar gives an empty view.
  if (!wireName.starts_with(kPrefix) || bar == std::string_view::npos) return {};
  return wireName.substr(kPrefix.size(), bar - kPrefix.size());
}

OpsService* built_in(std::string_view name) {
  // Function-local static: the three services are built on first use and live until exit, so the
  // pointers returned stay valid.
  static std::array<TableService, 3> services{TableService("window", window_operations()),
                                              TableService("webview", webview_operations()),
                                              TableService("event", event_operations())};
  auto it = std::ranges::find_if(services, [&](const auto& s) { return s.name() == name; });
  return it == services.end() ? nullptr : &*it;
}

}  // namespace

bool TableService::handle(Call& call) {
  auto it = std::ranges::find_if(operations_,
                                 [&](const Operation& op) { return call.wireName == op.wireName; });
  if (it == operations_.end()) return false;
  it->handler(call);
  return true;
}

// Any name without a case gets an empty TableService, so each call to it ends with handle
// returning false and dispatch rejecting it.
std::unique_ptr<NativeService> make_added_service(std::string_view name) {
  if (name == "http") return make_http_service();
  if (name == "updater") return make_updater_service();
  if (name == "dialog") return std::make_unique<TableService>(name, dialog_operations());
  if (name == "fs") return std::make_unique<TableService>(name, fs_operations());
  if (name == "shell") return std::make_unique<TableService>(name, shell_operations());
  if (name == "process") return std::make_unique<TableService>(name, process_operations());
  // notification: the page calls none of its operations
  return std::make_unique<TableService>(name, std::span<const Operation>());
}

void dispatch(Call& call, const ServiceList& services) {
  const auto name = service_of(call.wireName);
  // A listed service that is not an OpsService casts to null, so the built-in of that name is
  // tried instead.
  auto* service = dynamic_cast<OpsService*>(services.find(name));
  if (!service) service = built_in(name);
  call.service = service;
  // An exception thrown by a handler becomes a rejection carrying its message instead of leaving
  // dispatch.
  try {
    if (!service || !service->handle(call))
      call.reply->reject("unsupported operation: " + call.wireName);
  } catch (const std::exception& error) {
    call.reply->reject(error.what());
  }
}

}  // namespace ruvedoro::ops
