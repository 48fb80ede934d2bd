#pragma once
// Pinyin initials of Chinese text ("可口可乐" → "kkkl"), for keyword search by initials.
#include <string>
#include <string_view>

namespace pelor::pinyin {

// One lower-case letter per Han character; ASCII letters and digits are kept (lower-cased),
// everything else is dropped.
std::string initials(std::string_view text);

}  // namespace pelor::pinyin
