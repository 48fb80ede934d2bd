#include "core/pinyin.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace pelor::pinyin {
namespace {

// The initial of each Han character, shared by every thread. Making a transliterator parses
// rule tables (tens of millions of instructions) and running it costs far more than a lookup,
// so the process makes one, and asks it once per character; a character's initial never
// changes. The table holds at most one entry per Han code point.
class HanInitials {
 public:
  // The lower-case initial of `c`, or 0 when its reading does not start with a letter.
  char of(UChar32 c) {
    std::lock_guard lock(mutex_);
    if (auto it = known_.find(c); it != known_.end()) return it->second;
    char initial = transliterated(c);
    known_.emplace(c, initial);
    return initial;
  }

 private:
  char transliterated(UChar32 c) {
    if (!made_) {
      made_ = true;
      UErrorCode status = U_ZERO_ERROR;
      translit_.reset(
          icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
      if (U_FAILURE(status)) translit_.reset();
    }
    if (!translit_) return 0;
    icu::UnicodeString one(c);
    translit_->transliterate(one);
    if (one.length() == 0 || !u_isalpha(one.char32At(0))) return 0;
    return static_cast<char>(u_tolower(one.char32At(0)));
  }

  std::mutex mutex_;
  bool made_ = false;
  std::unique_ptr<icu::Transliterator> translit_;
  std::unordered_map<UChar32, char> known_;
};

HanInitials& hanInitials() {
  static HanInitials table;
  return table;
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
    if (char initial = hanInitials().of(c)) out.push_back(initial);
  }
  return out;
}

}  // namespace pelor::pinyin
