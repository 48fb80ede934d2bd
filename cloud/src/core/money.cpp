/*
 * Converts decimal text and JSON numbers into integers scaled by a power of ten, and those
 * integers back into JSON. split breaks text into a sign, one digit string, a count of fraction
 * digits and an exponent. parseScaled then moves the decimal point by appending or cutting digits,
 * so no floating-point arithmetic touches the value. fromJson turns every kind of JSON number into
 * text before it reaches parseScaled. toJson rebuilds the decimal text and reads the double back
 * from it.
 */
#include "core/money.h"

#include <array>
#include <charconv>
#include <limits>
#include <string>

namespace pelor::money {
namespace {

// The largest magnitude that may still take one more digit: kMax × 10 + 9, plus one for rounding,
// stays within int64_t.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 10 - 9;

// The number as digits × 10^(exponent − fractionDigits): "-1.5e2" gives negative, "15", 1 and 2,
// which is 150.
struct Decimal {
  bool negative = false;
  std::string digits;  // integer digits then fraction digits
  int fractionDigits = 0;
  int exponent = 0;
};

std::optional<Decimal> split(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  bool seenDot = false, seenDigit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      d.digits.push_back(c);
      seenDigit = true;
      if (seenDot) ++d.fractionDigits;
    } else if (c == '.' && !seenDot) {
      seenDot = true;
    } else if ((c == 'e' || c == 'E') && seenDigit) {
      int exp = 0;
      auto tail = text.substr(i + 1);
      if (!tail.empty() && tail[0] == '+') tail.remove_prefix(1);
      auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), exp);
      if (ec != std::errc() || end != tail.data() + tail.size() || exp > 30 || exp < -30)
        return std::nullopt;
      d.exponent = exp;
      break;
    } else {
      return std::nullopt;
    }
  }
  // Empty text, a sign alone or a dot alone is not a number.
  if (!seenDigit) return std::nullopt;
  return d;
}

}  // namespace

std::optional<int64_t> parseScaled(std::string_view text, int decimals) {
  auto d = split(text);
  if (!d) return std::nullopt;
  // value = digits × 10^(exponent − fractionDigits); we want value × 10^decimals.
  int shift = d->exponent - d->fractionDigits + decimals;
  std::string digits = d->digits;
  int roundDigit = 0;
  if (shift >= 0) {
    digits.append(static_cast<std::size_t>(shift), '0');
  } else {
    std::size_t cut = static_cast<std::size_t>(-shift);
    // Cutting more digits than there are pads with zeros first: "5e-3" at 1 decimal becomes "05",
    // rounds on the 0 and gives 0.
    if (cut > digits.size()) digits.insert(0, cut - digits.size(), '0');
    // Only the first dropped digit decides rounding: "12.35" at 1 decimal keeps 123, drops the 5
    // and gives 124.
    roundDigit = digits[digits.size() - cut] - '0';
    digits.resize(digits.size() - cut);
  }
  int64_t magnitude = 0;
  for (char c : digits) {
    if (magnitude > kMax) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
  }
  if (roundDigit >= 5) ++magnitude;  // half away from zero
  return d->negative ? -magnitude : magnitude;
}

std::optional<int64_t> fromJson(const nlohmann::json& value, int decimals) {
  // Unsigned first: the JSON parser keeps integers past the signed range unsigned, and they
  // count as integers too, where reading them signed would turn 2^64 − 1 into −1.
  if (value.is_number_unsigned())
    return parseScaled(std::to_string(value.get<uint64_t>()), decimals);
  if (value.is_number_integer()) return parseScaled(std::to_string(value.get<int64_t>()), decimals);
  if (value.is_number_float()) {
    // The shortest text that reads back as the same double is the text the page sent.
    std::array<char, 64> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value.get<double>());
    if (ec != std::errc()) return std::nullopt;
    return parseScaled(std::string_view(buf.data(), end - buf.data()), decimals);
  }
  if (value.is_string()) return parseScaled(value.get<std::string>(), decimals);
  return std::nullopt;
}

int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
  Wide n = static_cast<Wide>(a) * b;
  bool negative = (n < 0) != (c < 0);
  Wide an = n < 0 ? -n : n, ac = c < 0 ? -static_cast<Wide>(c) : c;
  // floor(|n| ÷ |c| + ½), kept in integers as (2|n| + |c|) ÷ 2|c|: 7 ÷ 2 gives 16 ÷ 4 = 4.
  Wide q = (an * 2 + ac) / (ac * 2);
  return static_cast<int64_t>(negative ? -q : q);
}

bool isMoneyKey(std::string_view key) {
  auto endsWith = [&](std::string_view tail) {
    return key.size() >= tail.size() && key.substr(key.size() - tail.size()) == tail;
  };
  return endsWith("price") || endsWith("money") || endsWith("amount") ||
         key == "orders_extend_fee" || key == "fee";
}

nlohmann::json toJson(int64_t scaled, int decimals) {
  int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // Whole values come back as JSON integers, without a point.
  if (scaled % unit == 0) return scaled / unit;
  // Built from text, so the double is the nearest one to the exact decimal value.
  bool negative = scaled < 0;
  uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(scaled) : scaled;
  std::string text = std::to_string(magnitude / unit) + "." +
                     std::to_string(magnitude % unit + static_cast<uint64_t>(unit)).substr(1);
  return std::stod((negative ? "-" : "") + text);
}

}  // namespace pelor::money
