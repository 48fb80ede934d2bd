#pragma once
// The expression language of computed theme columns: numbers, "{field}" variables, + - * / %
// and brackets, evaluated in exact decimal fixed point (nine places, half away from zero),
// never in binary floating point. The page evaluates the same language; both read the
// cases in catalog/expression-cases.json.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pelor::documents {

// The value rounded to three decimals, in thousandths; empty when the expression is
// malformed (a missing operand, a leading minus, a leftover value), divides or takes a
// remainder by zero, reads a field that is not a number, or overflows.
std::optional<int64_t> evaluateExpression(const std::string& expr, const nlohmann::json& row);

// The "{field}" names an expression reads, in order of appearance.
std::vector<std::string> expressionFields(const std::string& expr);

}  // namespace pelor::documents
