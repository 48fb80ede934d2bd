#pragma once
// Exact numbers: money is kept as integer tenths of a fen, quantities as integer thousandths.
// JSON numbers are read through their shortest decimal text and rounded half away from zero,
// so no binary floating-point value is ever stored.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace pelor::money {

// Decimal text ("-12.345") scaled by 10^decimals, rounded half away from zero.
// Empty when the text is not a plain decimal number or does not fit.
std::optional<int64_t> parseScaled(std::string_view text, int decimals);
// A JSON number (or numeric text) scaled likewise; empty for any other value.
std::optional<int64_t> fromJson(const nlohmann::json& value, int decimals);
// The stored integer back as a JSON number with `decimals` places at most (1234, 1 → 123.4).
nlohmann::json toJson(int64_t scaled, int decimals);

// The largest unit price a goods or an order line may carry, in tenths of a fen
// (999,999,999,999.999 yuan); the page holds the same bound.
constexpr int64_t kMaxPrice = 999'999'999'999'999;

// Wide enough for a product of two stored values before it is divided back.
__extension__ typedef __int128 Wide;

// a × b ÷ c rounded half away from zero, without overflow in between (c ≠ 0).
int64_t mulDiv(int64_t a, int64_t b, int64_t c);

// The one rule for which wire keys carry money (fen on the wire, tenths of a fen stored):
// keys ending in "price", "money" or "amount", and "orders_extend_fee" and "fee".
bool isMoneyKey(std::string_view key);

// Fen as sent by the page (one decimal at most) ↔ stored tenths of a fen.
inline std::optional<int64_t> fenToStored(const nlohmann::json& v) { return fromJson(v, 1); }
inline nlohmann::json storedToFen(int64_t tenths) { return toJson(tenths, 1); }
// Quantities ↔ thousandths.
inline std::optional<int64_t> qtyToStored(const nlohmann::json& v) { return fromJson(v, 3); }
inline nlohmann::json storedToQty(int64_t thousandths) { return toJson(thousandths, 3); }

}  // namespace pelor::money
