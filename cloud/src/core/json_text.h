#pragma once
// Appending JSON text straight to a buffer, for answers too large to build as a value tree
// first. Every piece reads byte for byte as nlohmann's dump() of the same value would (no
// indent, UTF-8 kept, invalid bytes replaced), so a hand-written answer and a dumped one agree.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelor::json_text {

void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, int64_t value);
// The decimal `scaled` / 10^decimals (decimals 1 to 3), as money::toJson(scaled, decimals) is
// dumped: a whole number without a point, else the shortest decimal.
void appendScaled(std::string& out, int64_t scaled, int decimals);
// Any value, through nlohmann's own serialiser.
void appendValue(std::string& out, const nlohmann::json& value);
// A member "key": the key with its colon, preceded by a comma unless it opens its object.
void appendKey(std::string& out, std::string_view key);

// Reading the other way, for lists read on every call: a JSON array of plain strings (no escapes,
// whitespace between items allowed) in one pass without a value tree. Nothing when the text is
// anything else; the caller then parses it in full.
std::optional<std::vector<std::string>> readPlainTextList(std::string_view text);

// The members of an object written as dump() writes it, each as its key and its value's text,
// for a stored record merged into an answer without a value tree: appending key and text gives
// what parsing it and appending the value would. Nothing when the text is not in the form
// whose every piece reads the same either way (no whitespace, keys in order, strings without
// escapes, whole numbers of up to 18 digits, little nesting); the caller then parses it.
struct Member {
  std::string_view key, value;
};
std::optional<std::vector<Member>> readDumpedMembers(std::string_view text);

}  // namespace pelor::json_text
