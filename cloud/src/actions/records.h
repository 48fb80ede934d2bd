#pragma once
// Shaping stored records for answers: the JSON `doc` column merged under the typed columns,
// and list answers with their total.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace pelor::actions {

// The stored `doc` text as an object; anything unreadable counts as empty.
nlohmann::json docOf(const std::string& text);
// The answer of a paged list: { data, total }.
nlohmann::json pageAnswer(nlohmann::json rows, int64_t total);

// A LIKE pattern matching `text` anywhere, its wildcards escaped; use with ESCAPE '\'.
std::string containsPattern(const std::string& text);

}  // namespace pelor::actions
