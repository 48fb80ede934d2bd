#pragma once
// Reading the administration forms: bounded names and texts and id lists, each
// refused in the page's words when it does not fit.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelor::admin {

// The trimmed text at `key`: refused with `emptyMessage` when empty (unless that is ""), with
// `lengthMessage` when outside min..max characters or holding control characters.
std::string boundedText(const nlohmann::json& form, const char* key, std::size_t min,
                        std::size_t max, const std::string& emptyMessage,
                        const std::string& lengthMessage);
// The texts of the list at `key`, each once, in order; refused when longer than `max` or
// holding anything but short texts.
std::vector<std::string> textList(const nlohmann::json& form, const char* key, std::size_t max);
// The object at `key` of the call's data, refused when it is anything else.
const nlohmann::json& formOf(const nlohmann::json& data, const char* key = "data");

}  // namespace pelor::admin
