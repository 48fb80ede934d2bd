// Test seam, inert unless the environment names it: with RUVEDORO_TEST_CONTROL=<fifo path> the
// shell reads lines from that FIFO and handles them as the tray would: "dashboard", "relaunch"
// and "quit" go to the tray menu handler, and "eval <script>" runs the script in the main
// window's page and prints "eval: <result>" on standard output. Tests use it to drive the tray
// items from a script and to see the page's storage survive a restart.
#pragma once

#include "tray/tray_handlers.h"

namespace ruvedoro {

void watch_test_control(AppControl& app);

}  // namespace ruvedoro
