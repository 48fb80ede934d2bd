#pragma once
// Shaping stored records for answers: the JSON `doc` column merged under the typed columns,
// and list answers with their total.
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "store/database.h"

namespace pelor::actions {

// The stored `doc` text as an object; anything unreadable counts as empty.
nlohmann::json docOf(const std::string& text);
// A stored record as answered: its `doc` with the named typed columns laid over it, text and
// whole-number columns apart, and an empty remark where the doc holds none.
nlohmann::json recordJson(const store::Row& r, std::initializer_list<const char*> texts,
                          std::initializer_list<const char*> integers);
// The answer of a paged list: { data, total }.
nlohmann::json pageAnswer(nlohmann::json rows, int64_t total);

}  // namespace pelor::actions
