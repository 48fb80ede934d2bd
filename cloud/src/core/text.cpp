#include "core/text.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cwctype>

namespace pelor::text {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one well-formed character at `i`; answers its length, or 0 when malformed.
std::size_t decode(std::string_view s, std::size_t i, char32_t& out) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t length;
  char32_t min;
  if (c < 0x80) {
    out = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    length = 2, min = 0x80, out = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, min = 0x800, out = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, out = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    auto next = static_cast<unsigned char>(s[i + k]);
    if (!continuation(next)) return 0;
    out = (out << 6) | (next & 0x3F);
  }
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return length;
}

// Besides C0, DEL and C1: the bidirectional marks, embeddings, overrides and isolates; the
// zero-width space and byte order mark, which hide in a name; and the line and paragraph
// separators, which break a line where no line break is allowed.
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200B || c == 0x200E ||
         c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::size_t utf8Length(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return !continuation(c); }));
}

bool validUtf8(std::string_view s) {
  char32_t c = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto length = decode(s, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string_view truncateUtf8(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  auto end = maxBytes;
  while (end > 0 && continuation(static_cast<unsigned char>(s[end]))) --end;
  return s.substr(0, end);
}

bool hasControlCharacters(std::string_view s, bool lineBreaksAllowed) {
  char32_t c = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto length = decode(s, i, c);
    bool lineBreak = c == U'\n' || c == U'\r' || c == U'\t';
    if (length == 0 || (isControl(c) && !(lineBreaksAllowed && lineBreak))) return true;
    i += length;
  }
  return false;
}

bool isCleanName(std::string_view s, std::size_t min, std::size_t max) {
  if (s.size() > max * 4 || !validUtf8(s) || hasControlCharacters(s)) return false;
  auto length = utf8Length(s);
  return length >= min && length <= max;
}

std::string trim(std::string_view s) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// The C library's Unicode case mapping, which PostgreSQL's lower() uses on a UTF-8 database;
// null where the system has no UTF-8 locale (then only ASCII letters fold).
locale_t unicodeCaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::string foldCase(std::string_view s) {
  auto locale = unicodeCaseLocale();
  std::string out;
  out.reserve(s.size());
  char32_t c = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto length = decode(s, i, c);
    if (length == 0) {  // not UTF-8: kept byte for byte
      out += s[i++];
      continue;
    }
    if (c < 0x80)
      c = static_cast<char32_t>(std::tolower(static_cast<int>(c)));
    else if (locale)
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    appendUtf8(out, c);
    i += length;
  }
  return out;
}

bool containsFolded(std::string_view s, std::string_view term) {
  return foldCase(s).find(foldCase(term)) != std::string::npos;
}

}  // namespace pelor::text
