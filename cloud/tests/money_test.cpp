/*
 * Tests exact money conversion. fromJson reads a JSON number or numeric string into an integer
 * scaled by a number of decimals, rounding half away from zero and giving nullopt for non-numbers
 * and out-of-range values. toJson writes such an integer back as its shortest decimal. fenToStored
 * and storedToFen undo each other.
 */
#include "core/money.h"

#include <gtest/gtest.h>

using nlohmann::json;
using pelor::money::fromJson;
using pelor::money::toJson;

TEST(Money, ReadsJsonNumbersExactlyWithHalfAwayFromZero) {
  struct Case {
    const char* wire;  // as the page sends it
    int decimals;
    std::optional<int64_t> stored;
  } cases[] = {
      {"123.4", 1, 1234},
      {"0.1", 1, 1},
      {"0.25", 1, 3},
      {"-0.25", 1, -3},
      {"0.24", 1, 2},
      {"1.005", 2, 101},  // binary 1.00499…
      {"12", 1, 120},
      {"1e2", 1, 1000},
      {"2.675", 2, 268},
      {"0.0005", 3, 1},
      {"-0.0005", 3, -1},
      {"\"12.35\"", 1, 124},
      {"\"abc\"", 1, std::nullopt},
      {"true", 1, std::nullopt},
      {"null", 1, std::nullopt},
      {"1e300", 1, std::nullopt},
      // Integers past the signed range arrive unsigned from the parser: never negative.
      {"18446744073709551615", 1, std::nullopt},
      {"9223372036854775808", 0, std::nullopt},
      {"922337203685477580", 1, std::nullopt},
      {"92233720368547758", 1, 922337203685477580},
  };
  // "0.25" at one decimal is 2.5, which rounds to 3; "-0.25" gives -3. "1.005" at two decimals
  // gives 101 because the text is read exactly. "922337203685477580" times ten overflows int64,
  // while "92233720368547758" times ten still fits.
  for (const auto& c : cases)
    EXPECT_EQ(fromJson(json::parse(c.wire), c.decimals), c.stored) << c.wire;
}

TEST(Money, WritesStoredIntegersBackAsShortDecimals) {
  EXPECT_EQ(toJson(1234, 1).dump(), "123.4");
  EXPECT_EQ(toJson(-5, 1).dump(), "-0.5");
  EXPECT_EQ(toJson(1500, 3).dump(), "1.5");
  EXPECT_EQ(toJson(120, 1).dump(), "12");
  EXPECT_EQ(toJson(-1, 3).dump(), "-0.001");
}

TEST(Money, RoundTripsEveryTenthOfAFenInARange) {
  // The step of 7 is coprime with 10, so the sampled values end in every tenths digit.
  for (int64_t tenths = -20000; tenths <= 20000; tenths += 7)
    ASSERT_EQ(pelor::money::fenToStored(pelor::money::storedToFen(tenths)), tenths);
}
