// The setup step, run once on the main thread when the event loop is ready and the main window
// exists: the updater registered again with its settings, the start-up notice, the tray icon.
#pragma once

#include <stdexcept>

#include "app/application.h"

namespace ruvedoro {

struct SetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws SetupError for the failures the caller reports as "Failed to setup app: ...".
void setup_app(Application& app, AppControl& control);

}  // namespace ruvedoro
