// The one application object of the process: built from the start-up context on the main thread,
// alive until the process ends. The native operations reach the configuration and the services
// through current_application().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/service_list.h"
#include "tray/tray_handlers.h"

namespace ruvedoro {

struct Application {
  AppContext context;
  ServiceList services;
  std::vector<std::string> arguments;  // argv, for a restart
  int exit_code = 0;
};

// A fatal stop: the message on standard error and exit code 101. Nothing is saved.
[[noreturn]] void fatal_stop(const std::string& message);

// Valid once run_app has built the application.
Application& current_application();
void set_current_application(Application* app);

// The tray handlers' view of the running application: windows by label, exit and restart.
class GtkAppControl final : public AppControl {
 public:
  explicit GtkAppControl(Application& app) : app_(app) {}
  WindowControl* find_window(std::string_view label) override;
  void exit(int code) override;
  void restart() override;

 private:
  Application& app_;
  std::unique_ptr<WindowControl> window_;
};

}  // namespace ruvedoro
