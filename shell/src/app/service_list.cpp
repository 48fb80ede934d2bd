/*
 * Keeps native services in a vector in registration order and finds them by a linear search on
 * name. Services come from a process-wide factory that can be replaced. When no factory is
 * installed, or it returns null for a name, a placeholder that keeps only the name and its
 * settings is made, so make_service never returns null.
 */
#include "app/service_list.h"

#include <algorithm>

namespace ruvedoro {
namespace {

class SettingsOnlyService final : public NativeService {
 public:
  explicit SettingsOnlyService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void init(const nlohmann::json& settings) override { settings_ = settings; }

 private:
  std::string name_;
  nlohmann::json settings_;
};

ServiceFactory& factory() {
  static ServiceFactory instance;
  return instance;
}

}  // namespace

void ServiceList::add(std::unique_ptr<NativeService> service) {
  // The erase runs while `service` still owns the newcomer, so an earlier service of the same name
  // is destroyed and the new one goes to the end.
  std::erase_if(services_,
                [&](const auto& existing) { return existing->name() == service->name(); });
  services_.push_back(std::move(service));
}

NativeService* ServiceList::find(std::string_view name) const {
  auto it = std::ranges::find_if(services_, [&](const auto& s) { return s->name() == name; });
  return it == services_.end() ? nullptr : it->get();
}

std::vector<std::string_view> ServiceList::names() const {
  std::vector<std::string_view> out;
  for (const auto& service : services_) out.push_back(service->name());
  return out;
}

void ServiceList::init_all(const nlohmann::json& plugins) {
  for (const auto& service : services_) service->init(service_settings(plugins, service->name()));
}

void set_service_factory(ServiceFactory f) { factory() = std::move(f); }

std::unique_ptr<NativeService> make_service(std::string_view name) {
  if (factory()) {
    if (auto service = factory()(name)) return service;
  }
  return std::make_unique<SettingsOnlyService>(std::string(name));
}

const nlohmann::json& service_settings(const nlohmann::json& plugins, std::string_view name) {
  static const nlohmann::json kNone;
  // A non-object `plugins`, or a missing name, yields a static null value that outlives any
  // caller's reference.
  if (!plugins.is_object()) return kNone;
  auto it = plugins.find(name);
  return it == plugins.end() ? kNone : *it;
}

}  // namespace ruvedoro
