// The native operations the page calls, grouped into services by the service name of their wire
// names ("plugin:<service>|<operation>"). The added services (dialog, fs, http, updater,
// notification, process, shell) are the ones in the application's service list, so the entry
// registered last answers; window, webview and event are built in. The bridge runs the access
// check first; an operation that is granted but not built here answers "unsupported".
#pragma once

#include <span>
#include <string_view>

#include "app/service_list.h"
#include "call.h"

namespace ruvedoro::ops {

using Handler = void (*)(Call& call);

struct Operation {
  const char* wireName;
  Handler handler;
};

// A service of page operations. Its settings are its section of the configuration's `plugins`.
class OpsService : public NativeService {
 public:
  explicit OpsService(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  void init(const nlohmann::json& settings) override { settings_ = settings; }
  const nlohmann::json& settings() const { return settings_; }
  // Runs the call's operation; false when this service has no such operation.
  virtual bool handle(Call& call) = 0;

 private:
  std::string name_;
  nlohmann::json settings_;
};

// A service whose operations keep no state in the service.
class TableService final : public OpsService {
 public:
  TableService(std::string_view name, std::span<const Operation> operations)
      : OpsService(name), operations_(operations) {}
  bool handle(Call& call) override;

 private:
  std::span<const Operation> operations_;
};

std::span<const Operation> window_operations();
std::span<const Operation> webview_operations();
std::span<const Operation> event_operations();
std::span<const Operation> dialog_operations();
std::span<const Operation> fs_operations();
std::span<const Operation> shell_operations();
std::span<const Operation> process_operations();
std::unique_ptr<OpsService> make_http_service();
std::unique_ptr<OpsService> make_updater_service();

// The service factory of the added services (installed with set_service_factory).
std::unique_ptr<NativeService> make_added_service(std::string_view name);

// Runs an allowed call on the service that answers its wire name: the one registered under
// that name in `services`, else a built-in one.
void dispatch(Call& call, const ServiceList& services);

// Set-up the operations need once per web view (events of its window, window.close()).
void attach_to_web_view(WebKitWebView* view);

}  // namespace ruvedoro::ops
