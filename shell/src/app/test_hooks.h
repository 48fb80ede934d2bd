// Seams for the shell's own smoke tests. The shipped program installs none, so every query here
// answers "no hook" there; only the test executables (built with their own main and a test-only
// source) install an implementation at start-up.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ruvedoro {

class AppControl;

class TestHooks {
 public:
  virtual ~TestHooks() = default;
  // The path a save dialog answers without showing (an empty optional inside: cancelled);
  // nothing: show the dialog.
  virtual std::optional<std::optional<std::string>> save_answer(const std::string& suggested) = 0;
  // The button a message box answers without showing; nothing: show it.
  virtual std::optional<std::string> message_answer() = 0;
  // Updater settings (endpoints, key) in place of the compiled-in ones; nothing: those.
  virtual std::optional<nlohmann::json> updater_settings() = 0;
  // Called once the application runs, to take commands from the test.
  virtual void start(AppControl& control) = 0;
};

void set_test_hooks(TestHooks* hooks);
TestHooks* test_hooks();  // null in the shipped program

}  // namespace ruvedoro
