// What the shell-open operation may hand to the system's default handler.
#pragma once

#include <string_view>

namespace ruvedoro::grants {

// Admits "http(s)://", "qvtprint://" (the local print client) with a non-empty rest and no
// white space, and "mailto:" / "tel:" with a non-empty rest. Everything else, "file:" and
// plain paths included, is refused: the system handler could run what they name.
bool may_open(std::string_view target);

}  // namespace ruvedoro::grants
