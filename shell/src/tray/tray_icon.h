// The tray icon (AppIndicator) with its three-item menu. AppIndicator reports no left click:
// the icon's secondary activation (a middle click on most tray hosts) stands for it and runs the
// click handler; the menu opens on the host's own gesture.
#pragma once

#include <string>

#include "tray/tray_handlers.h"

namespace ruvedoro {

// Throws std::runtime_error when the icon or its menu cannot be built.
void create_tray_icon(const std::string& id, const std::string& icon_path, AppControl& app);

}  // namespace ruvedoro
