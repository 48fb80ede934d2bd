#include "core/pinyin.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>

namespace pelor::pinyin {
namespace {

// Making a transliterator parses rule tables, so each thread makes one and keeps it.
icu::Transliterator* hanToLatin() {
  thread_local std::unique_ptr<icu::Transliterator> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  return instance.get();
}

}  // namespace

std::string initials(std::string_view text) {
  auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  std::string out;
  for (int32_t i = 0; i < source.length();) {
    UChar32 c = source.char32At(i);
    i += U16_LENGTH(c);
    if (c < 0x80) {
      if (u_isalnum(c)) out.push_back(static_cast<char>(u_tolower(c)));
      continue;
    }
    if (u_getIntPropertyValue(c, UCHAR_SCRIPT) != USCRIPT_HAN) continue;
    auto* t = hanToLatin();
    if (!t) continue;
    icu::UnicodeString one(c);
    t->transliterate(one);
    if (one.length() > 0 && u_isalpha(one.char32At(0)))
      out.push_back(static_cast<char>(u_tolower(one.char32At(0))));
  }
  return out;
}

}  // namespace pelor::pinyin
