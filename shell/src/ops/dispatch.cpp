#include <map>
#include <string_view>

#include "operations.h"

namespace ruvedoro::ops {

namespace {

const std::map<std::string_view, Handler>& handlers() {
  static const auto table = [] {
    std::map<std::string_view, Handler> map;
    for (auto group : {window_operations(), webview_operations(), event_operations(),
                       dialog_operations(), fs_operations(), http_operations(), shell_operations(),
                       updater_operations(), process_operations()})
      for (const auto& op : group) map.emplace(op.wireName, op.handler);
    return map;
  }();
  return table;
}

}  // namespace

void dispatch(Call& call) {
  auto it = handlers().find(call.wireName);
  if (it == handlers().end()) {
    call.reply->reject("unsupported operation: " + call.wireName);
    return;
  }
  try {
    it->second(call);
  } catch (const std::exception& error) {
    call.reply->reject(error.what());
  }
}

}  // namespace ruvedoro::ops
