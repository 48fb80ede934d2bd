/*
 * Tests ServiceList and the service factory. The list keeps NativeService objects in registration
 * order and finds them by name. Adding a name already present destroys the old entry and appends
 * the new one at the end. init_all hands each service only its own key of one settings object.
 * ProbeService logs "name#generation" into a shared vector when destroyed, which lets each test
 * see exactly when the list lets go of an entry.
 */
#include "app/service_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvedoro {
namespace {

// Records its own release, so a test can see that a replaced service is let go.
class ProbeService final : public NativeService {
 public:
  // The vector is borrowed. Each test declares it before the list, so it outlives every probe that
  // writes to it.
  ProbeService(std::string name, std::vector<std::string>* released)
      : name_(std::move(name)), released_(released) {}
  ~ProbeService() override { released_->push_back(name_ + "#" + std::to_string(generation_)); }
  std::string_view name() const override { return name_; }
  void init(const nlohmann::json& settings) override { settings_ = settings; }
  // Tells two probes with the same name apart in the release log.
  int generation_ = 0;
  nlohmann::json settings_;

 private:
  std::string name_;
  std::vector<std::string>* released_;
};

TEST(ServiceList, KeepsRegistrationOrder) {
  std::vector<std::string> released;
  ServiceList list;
  for (auto name : kAddedServices)
    list.add(std::make_unique<ProbeService>(std::string(name), &released));
  // The expected order is kAddedServices' order, since add appends.
  EXPECT_EQ(list.names(), (std::vector<std::string_view>{"dialog", "fs", "http", "updater",
                                                         "notification", "process", "shell"}));
  EXPECT_TRUE(released.empty());
}

TEST(ServiceList, SameNameReleasesTheOldEntryAndAppendsTheNewOne) {
  std::vector<std::string> released;
  ServiceList list;
  for (auto name : kAddedServices)
    list.add(std::make_unique<ProbeService>(std::string(name), &released));
  auto second = std::make_unique<ProbeService>("updater", &released);
  second->generation_ = 2;
  ProbeService* replacement = second.get();
  list.add(std::move(second));

  // The replaced probe is destroyed at once, during add, rather than when the list goes away.
  EXPECT_EQ(released, std::vector<std::string>{"updater#0"});
  EXPECT_EQ(list.names(), (std::vector<std::string_view>{"dialog", "fs", "http", "notification",
                                                         "process", "shell", "updater"}));
  EXPECT_EQ(list.find("updater"), replacement);
  EXPECT_EQ(list.find("log"), nullptr);
}

TEST(ServiceList, EachServiceGetsItsOwnSettings) {
  std::vector<std::string> released;
  ServiceList list;
  list.add(std::make_unique<ProbeService>("shell", &released));
  list.add(std::make_unique<ProbeService>("fs", &released));
  // The shell probe gets settings["shell"]. The fs probe has no key of its own, so it receives
  // null.
  list.init_all(nlohmann::json{{"shell", {{"open", "^x"}}}});
  EXPECT_EQ(static_cast<ProbeService*>(list.find("shell"))->settings_["open"], "^x");
  EXPECT_TRUE(static_cast<ProbeService*>(list.find("fs"))->settings_.is_null());
}

TEST(ServiceList, FactoryMakesServicesByName) {
  // With no factory installed, make_service still returns a service carrying the requested name.
  EXPECT_EQ(make_service("dialog")->name(), "dialog");  // default: settings only
  std::vector<std::string> released;
  set_service_factory([&](std::string_view name) -> std::unique_ptr<NativeService> {
    // Returning nullptr defers to the default, which is why "http" below is not a ProbeService.
    if (name != "fs") return nullptr;  // others keep the default
    return std::make_unique<ProbeService>("fs", &released);
  });
  EXPECT_NE(dynamic_cast<ProbeService*>(make_service("fs").get()), nullptr);
  EXPECT_EQ(dynamic_cast<ProbeService*>(make_service("http").get()), nullptr);
  // Resets the factory so later tests see the default and no lambda outlives the "released" vector
  // it captures by reference.
  set_service_factory(nullptr);
}

}  // namespace
}  // namespace ruvedoro
