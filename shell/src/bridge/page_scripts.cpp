#include "page_scripts.h"

#include <nlohmann/json.hpp>

namespace ruvedoro::bridge {

// Defined in the source CMake generates from scripts/*.js.
extern const char* const kBridgeScript;
extern const char* const kDialogsScript;
extern const char* const kLinksScript;
extern const char* const kDragScript;

namespace {

void replace_all(std::string& text, const std::string& placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

}  // namespace

std::vector<std::string> page_scripts(const std::string& label, const std::string& nonce) {
  std::string bridge = kBridgeScript;
  // JSON text with non-ASCII escaped is a safe script literal for any label.
  replace_all(bridge, "__RUVEDORO_LABEL__", nlohmann::json(label).dump(-1, ' ', true));
  replace_all(bridge, "__RUVEDORO_NONCE__", nlohmann::json(nonce).dump());
  return {bridge, kDialogsScript, kLinksScript, kDragScript};
}

}  // namespace ruvedoro::bridge
