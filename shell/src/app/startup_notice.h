// The desktop notice shown at every start that the program runs in the tray.
#pragma once

#include <string>

namespace ruvedoro {

inline constexpr const char* kNoticeTitle = "Vendalo";
inline constexpr const char* kNoticeBody = "Vendalo已开始在后台运行，可以在系统托盘上找到。";

// A notice that cannot be shown (no notification server, as on a bare session) is reported on
// standard error and start-up goes on: it is information, not something the program needs.
void show_startup_notice(const std::string& icon_path);

}  // namespace ruvedoro
