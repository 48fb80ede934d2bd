// The native services the page reaches by name ("plugin:<service>|<operation>"), kept in
// registration order. Registering a name that is already present releases the earlier service
// and appends the new one at the end.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ruvedoro {

class NativeService {
 public:
  virtual ~NativeService() = default;
  virtual std::string_view name() const = 0;
  // Receives the service's section of the configuration's `plugins` (null when absent).
  virtual void init(const nlohmann::json& settings) = 0;
};

class ServiceList {
 public:
  void add(std::unique_ptr<NativeService> service);
  NativeService* find(std::string_view name) const;
  std::vector<std::string_view> names() const;
  // Initialises every service in list order with its settings section.
  void init_all(const nlohmann::json& plugins);

 private:
  std::vector<std::unique_ptr<NativeService>> services_;
};

// The added services, in the order they are registered at start-up.
inline constexpr std::string_view kAddedServices[] = {"dialog",       "fs",      "http", "updater",
                                                      "notification", "process", "shell"};

// Makes the service of a name. The default keeps only the name and its settings; the native
// operations install their own factory once, at start-up, before the services are registered.
using ServiceFactory = std::function<std::unique_ptr<NativeService>(std::string_view name)>;
void set_service_factory(ServiceFactory factory);
std::unique_ptr<NativeService> make_service(std::string_view name);

// Settings section of a service inside `plugins` (null when the configuration has none).
const nlohmann::json& service_settings(const nlohmann::json& plugins, std::string_view name);

}  // namespace ruvedoro
