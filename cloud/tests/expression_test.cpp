// The computed-column expression language against the cases the page's tests read too.
#include "documents/expression.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/money.h"

using namespace pelor;
using nlohmann::json;

TEST(Expression, EveryCaseOfTheSharedFile) {
  std::ifstream in(PELOR_EXPRESSION_CASES);
  ASSERT_TRUE(in) << PELOR_EXPRESSION_CASES;
  // Each case supplies expr and row, and either sets error true or gives the expected value.
  auto cases = json::parse(in)["cases"];
  ASSERT_GT(cases.size(), 20u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c["expr"].get<std::string>());
    auto got = documents::evaluateExpression(c["expr"], c["row"]);
    // An absent error key counts as false, so only cases that ask for an error expect an empty
    // result.
    if (c.value("error", false)) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    // The expected value is parsed by money::fromJson with 3, so both sides compare as money
    // values.
    EXPECT_EQ(*got, *money::fromJson(c["value"], 3));
  }
}

TEST(Expression, HostileInputFailsInsteadOfOverflowing) {
  // Each input must yield an empty result: an overflowing product, 5000 open parentheses,
  // unbalanced parentheses, and a field holding an array.
  EXPECT_FALSE(documents::evaluateExpression("99999999999*99999999999*99999999999", {}));
  EXPECT_FALSE(documents::evaluateExpression(std::string(5000, '('), {}));
  EXPECT_FALSE(documents::evaluateExpression("(((", {}));
  EXPECT_FALSE(documents::evaluateExpression(")", {}));
  EXPECT_FALSE(documents::evaluateExpression("{a}", {{"a", json::array()}}));
}
