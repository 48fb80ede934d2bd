#pragma once
// Reading fields of a call's `data`: a wrong type is a business error, never a crash.
#include <nlohmann/json.hpp>
#include <string>

namespace pelor::actions {

// The text at `key`, "" when absent or null; a non-text value is refused.
std::string textField(const nlohmann::json& data, const char* key);
// The flag at `key`, false when absent; accepts booleans only.
bool flagField(const nlohmann::json& data, const char* key);

}  // namespace pelor::actions
