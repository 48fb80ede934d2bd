// The native operations the page calls, by wire name. The bridge runs the access check first;
// an operation that is granted but not built here answers "unsupported".
#pragma once

#include <span>

#include "call.h"

namespace ruvedoro::ops {

using Handler = void (*)(Call& call);

struct Operation {
  const char* wireName;
  Handler handler;
};

std::span<const Operation> window_operations();
std::span<const Operation> webview_operations();
std::span<const Operation> event_operations();
std::span<const Operation> dialog_operations();
std::span<const Operation> fs_operations();
std::span<const Operation> http_operations();
std::span<const Operation> shell_operations();
std::span<const Operation> updater_operations();
std::span<const Operation> process_operations();

// Runs the operation of an allowed call.
void dispatch(Call& call);

// Set-up the operations need once per web view (events of its window, window.close()).
void attach_to_web_view(WebKitWebView* view);

}  // namespace ruvedoro::ops
