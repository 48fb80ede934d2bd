// Test seam, inert unless the environment names it: with RUVEDORO_TEST_CONTROL=<fifo path> the
// shell reads lines from that FIFO and handles them as the tray would: "dashboard", "relaunch"
// and "quit" go to the tray menu handler, "click" to the tray icon's click handler, and
// "eval <script>" runs the script in the main window's page and prints "eval: <result>" on
// standard output. Tests use it because a tray icon cannot be clicked on a display without a
// tray host, and to see the page's storage survive a restart.
#pragma once

#include "tray/tray_handlers.h"

namespace ruvedoro {

void watch_test_control(AppControl& app);

}  // namespace ruvedoro
