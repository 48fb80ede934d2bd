#pragma once
// Text helpers for request input: UTF-8 validity, counting and cutting by character, and the
// characters a name may not hold. Everything here is linear and non-recursive, so input of
// any length is safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace pelor::text {

// Number of Unicode characters, which is what the page's length rules count.
std::size_t utf8Length(std::string_view s);
// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points
// past U+10FFFF.
bool validUtf8(std::string_view s);
// The longest prefix of at most `maxBytes` bytes that ends on a character boundary.
std::string_view truncateUtf8(std::string_view s, std::size_t maxBytes);
// Control characters (C0, DEL, C1), the invisible marks that reorder displayed text
// (bidirectional embeddings, overrides, isolates and marks), the zero-width space, the byte
// order mark and the line and paragraph separators; with `lineBreaksAllowed`, line feeds,
// carriage returns and tabs pass (remarks are typed in several lines). `s` must be valid UTF-8.
bool hasControlCharacters(std::string_view s, bool lineBreaksAllowed = false);
// Valid UTF-8 without control characters, of `min`..`max` characters.
bool isCleanName(std::string_view s, std::size_t min, std::size_t max);
std::string trim(std::string_view s);
// `c` (a code point up to U+10FFFF) appended to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t c);
std::string lower(std::string_view s);
// Every letter in lower case, by Unicode's simple mapping (full-width, accented, Greek and
// Cyrillic letters too, where `lower` folds ASCII alone): what searches compare.
std::string foldCase(std::string_view s);
// `term` anywhere in `s`, case folded: lists filtered in memory find what the stores'
// keyword search finds.
bool containsFolded(std::string_view s, std::string_view term);

}  // namespace pelor::text
