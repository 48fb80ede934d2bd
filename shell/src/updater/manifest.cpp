/*
 * Turns the JSON text an update endpoint serves into a Release for one platform, and checks an
 * optional pub_date against a strict RFC 3339 shape. parse_manifest parses without exceptions and
 * reads each field through string_field, so a missing or non-string field becomes empty text. It
 * parses the version with parse_version and returns the first problem it meets as a reason string.
 * is_rfc3339 checks fixed offsets with digits and expect, then an optional fraction and the zone.
 */
#include "manifest.h"

#include <cctype>

namespace ruvedoro::updater {

namespace {

// Reads `count` digits at `pos` into `value`; false when they are not all digits.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  // The bounds check makes a short text fail instead of reading past its end: "2026-1" fails at
  // the month.
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // At most four digits are read here, so the value cannot overflow an int.
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Past the end of the text this is false, so a required separator can never be satisfied by the
// end of input.
bool expect(std::string_view text, std::size_t pos, std::string_view chars) {
  return pos < text.size() && chars.find(text[pos]) != std::string_view::npos;
}

// An absent field and a field that is not a string both come back as an empty string, and callers
// treat them alike.
std::string string_field(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool is_rfc3339(std::string_view t) {
  int year, month, day, hour, minute, second;
  if (!digits(t, 0, 4, year) || !expect(t, 4, "-") || !digits(t, 5, 2, month) ||
      !expect(t, 7, "-") || !digits(t, 8, 2, day) || !expect(t, 10, "Tt ") ||
      !digits(t, 11, 2, hour) || !expect(t, 13, ":") || !digits(t, 14, 2, minute) ||
      !expect(t, 16, ":") || !digits(t, 17, 2, second))
    return false;
  // Each field is range-checked on its own, so the day is only bounded by 1 to 31 and not by the
  // month. A second of 60 is accepted.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return false;
  std::size_t pos = 19;
  // A dot must be followed by at least one digit: "08:00:00.Z" is rejected.
  if (expect(t, pos, ".")) {
    const std::size_t start = ++pos;
    while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) ++pos;
    if (pos == start) return false;
  }
  // A Z zone must be the last character, so nothing may trail it.
  if (expect(t, pos, "Zz")) return pos + 1 == t.size();
  int offsetHour, offsetMinute;
  // For "+05:30" the sign is at pos, the hour at pos+1, the colon at pos+3 and the minute at
  // pos+4, and the text must end at pos+6.
  return expect(t, pos, "+-") && digits(t, pos + 1, 2, offsetHour) && expect(t, pos + 3, ":") &&
         digits(t, pos + 4, 2, offsetMinute) && offsetHour <= 23 && offsetMinute <= 59 &&
         pos + 6 == t.size();
}

std::variant<Release, std::string> parse_manifest(std::string_view text,
                                                  std::string_view platform) {
  // With exceptions disabled, bad JSON yields a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return std::string("the release manifest is not a JSON object");
  Release release;
  release.versionText = string_field(doc, "version");
  auto version = parse_version(release.versionText);
  if (!version) return "the release manifest has no valid version: " + release.versionText;
  release.version = *version;
  release.notes = string_field(doc, "notes");
  release.date = string_field(doc, "pub_date");
  // pub_date is optional: only a non-empty date has to pass the RFC 3339 check.
  if (!release.date.empty() && !is_rfc3339(release.date))
    return "the release manifest has an invalid pub_date: " + release.date;
  auto platforms = doc.find("platforms");
  // contains is checked first, so the operator[] lookup below finds an existing entry and does not
  // insert one.
  if (platforms == doc.end() || !platforms->is_object() || !platforms->contains(platform))
    return "the release manifest offers nothing for " + std::string(platform);
  const auto& entry = (*platforms)[std::string(platform)];
  if (!entry.is_object())
    return "the release manifest entry for " + std::string(platform) + " is malformed";
  release.url = string_field(entry, "url");
  release.signature = string_field(entry, "signature");
  if (release.url.empty() || release.signature.empty())
    return "the release manifest entry for " + std::string(platform) + " lacks url or signature";
  // doc is moved only after entry, a reference into it, has been read for the last time.
  release.raw = std::move(doc);
  return release;
}

}  // namespace ruvedoro::updater
