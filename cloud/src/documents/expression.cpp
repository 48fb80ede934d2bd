/*
 * Evaluates computed-column expressions over one JSON row in wide-integer fixed point. tokenize
 * turns the text into numbers, operators and brackets, reading each "{field}" from the row. run
 * reorders the tokens into postfix and folds them with apply, which rounds products and quotients
 * half away from zero and bounds every result. evaluateExpression caps the input length and rounds
 * the value to thousandths. Any failing step makes the whole result empty. expressionFields scans
 * braces the way tokenize does, but reads no row.
 */
#include "documents/expression.h"

#include <array>
#include <charconv>

#include "core/money.h"

namespace pelor::documents {
namespace {

using Wide = money::Wide;
constexpr int kPlaces = 9;
// One unit at nine places: 2.5 is held as 2'500'000'000.
constexpr Wide kOne = 1'000'000'000;
constexpr Wide kLimit = Wide(1) << 120;  // well inside __int128, checked after every step

// value is read only for Number tokens, op only for Op tokens.
struct Token {
  enum Kind { Number, Op, Open, Close } kind;
  Wide value = 0;
  char op = 0;
};

int precedence(char op) { return op == '+' || op == '-' ? 1 : 2; }

// Decimal text → fixed point; extra places rounded half away from zero.
std::optional<Wide> parseDecimal(std::string_view text) {
  auto scaled = money::parseScaled(text, kPlaces);
  if (!scaled) return std::nullopt;
  return Wide(*scaled);
}

// Missing, null and empty-string fields read as 0 and true as 1. Objects, arrays and text
// money::fromJson rejects make the expression fail.
std::optional<Wide> fieldValue(const nlohmann::json& row, const std::string& name) {
  auto it = row.find(name);
  if (it == row.end() || it->is_null()) return Wide(0);
  if (it->is_boolean()) return Wide(it->get<bool>() ? kOne : 0);
  if (it->is_string() && it->get<std::string>().empty()) return Wide(0);
  if (!it->is_number() && !it->is_string()) return std::nullopt;
  auto v = money::fromJson(*it, kPlaces);
  if (!v) return std::nullopt;
  return Wide(*v);
}

// Rounds on magnitudes as (2|n|+|d|)/(2|d|), then restores the sign. For 5/2 that is (10+2)/4 = 3,
// and for -5/2 it is -3. d must not be zero.
Wide divRound(Wide n, Wide d) {
  bool negative = (n < 0) != (d < 0);
  Wide an = n < 0 ? -n : n, ad = d < 0 ? -d : d;
  Wide q = (an * 2 + ad) / (ad * 2);
  return negative ? -q : q;
}

std::optional<Wide> apply(char op, Wide a, Wide b) {
  Wide r = 0;
  switch (op) {
    case '+':
      r = a + b;
      break;
    case '-':
      r = a - b;
      break;
    case '*': {
      auto aa = a < 0 ? -a : a, bb = b < 0 ? -b : b;
      // Bounds the raw product before it is formed. For 1.5*2 it is 3e18, and divided by kOne that
      // is 3e9, which is 3.
      if (aa != 0 && bb > kLimit / aa) return std::nullopt;
      r = divRound(a * b, kOne);
      break;
    }
    case '/':
      if (b == 0) return std::nullopt;
      // a*kOne must stay within kLimit before the division.
      if ((a < 0 ? -a : a) > kLimit / kOne) return std::nullopt;
      r = divRound(a * kOne, b);
      break;
    case '%':
      // Both operands share the scale, so the remainder keeps it: 7%3 gives 7e9%3e9 = 1e9, which
      // is 1.
      if (b == 0) return std::nullopt;
      r = a % b;  // the sign of the dividend, as the page's decimal library
      break;
  }
  // Keeping every intermediate within ±2^120 is what lets the next multiply and divide checks
  // hold.
  if (r > kLimit || r < -kLimit) return std::nullopt;
  return r;
}

std::optional<std::vector<Token>> tokenize(const std::string& expr, const nlohmann::json& row) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < expr.size();) {
    char c = expr[i];
    if (c >= '0' && c <= '9') {
      auto start = i;
      while (i < expr.size() && expr[i] >= '0' && expr[i] <= '9') ++i;
      // A dot counts only before a digit. In "3." the dot is skipped as an unknown character.
      if (i + 1 < expr.size() && expr[i] == '.' && expr[i + 1] >= '0' && expr[i + 1] <= '9') {
        ++i;
        while (i < expr.size() && expr[i] >= '0' && expr[i] <= '9') ++i;
      }
      auto v = parseDecimal(std::string_view(expr).substr(start, i - start));
      if (!v) return std::nullopt;
      out.push_back({Token::Number, *v});
    } else if (c == '{') {
      auto close = expr.find('}', i + 1);
      if (close == std::string::npos) {
        ++i;  // a lone brace is a character the language skips
        continue;
      }
      auto v = fieldValue(row, expr.substr(i + 1, close - i - 1));
      if (!v) return std::nullopt;
      out.push_back({Token::Number, *v});
      i = close + 1;
    } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%') {
      out.push_back({Token::Op, 0, c});
      ++i;
    } else if (c == '(' || c == ')') {
      out.push_back({c == '(' ? Token::Open : Token::Close});
      ++i;
    } else {
      // Spaces, letters and any other characters are dropped without error.
      ++i;
    }
  }
  return out;
}

// Shunting-yard to postfix, then a stack machine; operators of equal precedence group left.
std::optional<Wide> run(const std::vector<Token>& tokens) {
  std::vector<Token> postfix, ops;
  for (const auto& t : tokens) {
    if (t.kind == Token::Number) {
      postfix.push_back(t);
    } else if (t.kind == Token::Op) {
      // Popping on equal precedence groups left: 8-3-2 becomes 8 3 - 2 -, which is 3.
      while (!ops.empty() && ops.back().kind == Token::Op &&
             precedence(ops.back().op) >= precedence(t.op)) {
        postfix.push_back(ops.back());
        ops.pop_back();
      }
      ops.push_back(t);
    } else if (t.kind == Token::Open) {
      ops.push_back(t);
    } else {
      while (!ops.empty() && ops.back().kind != Token::Open) {
        postfix.push_back(ops.back());
        ops.pop_back();
      }
      if (ops.empty()) return std::nullopt;  // a closing bracket without its opening one
      ops.pop_back();
    }
  }
  while (!ops.empty()) {
    // An opening bracket that was never closed.
    if (ops.back().kind == Token::Open) return std::nullopt;
    postfix.push_back(ops.back());
    ops.pop_back();
  }
  std::vector<Wide> stack;
  for (const auto& t : postfix) {
    if (t.kind == Token::Number) {
      stack.push_back(t.value);
      continue;
    }
    // A leading or doubled operator, such as "-3", lacks a left operand here.
    if (stack.size() < 2) return std::nullopt;
    auto b = stack.back();
    stack.pop_back();
    auto r = apply(t.op, stack.back(), b);
    if (!r) return std::nullopt;
    stack.back() = *r;
  }
  // Adjacent values with no operator between them, such as "2 3", leave more than one value.
  if (stack.size() != 1) return std::nullopt;
  return stack.front();
}

}  // namespace

std::optional<int64_t> evaluateExpression(const std::string& expr, const nlohmann::json& row) {
  if (expr.size() > 2000) return std::nullopt;
  auto tokens = tokenize(expr, row);
  if (!tokens) return std::nullopt;
  auto v = run(*tokens);
  if (!v) return std::nullopt;
  // kOne/1000 is 1e6. For 1.2345 the value 1'234'500'000 becomes 1234.5, which rounds to 1235.
  auto thousandths = divRound(*v, kOne / 1000);
  if (thousandths > INT64_MAX / 10 || thousandths < -(INT64_MAX / 10)) return std::nullopt;
  return static_cast<int64_t>(thousandths);
}

std::vector<std::string> expressionFields(const std::string& expr) {
  std::vector<std::string> out;
  // A brace with no closing one ends the scan. Text such as "{a{b}" yields the name "a{b", as
  // tokenize reads it.
  for (std::size_t i = expr.find('{'); i != std::string::npos; i = expr.find('{', i + 1)) {
    auto close = expr.find('}', i + 1);
    if (close == std::string::npos) break;
    out.push_back(expr.substr(i + 1, close - i - 1));
    i = close;
  }
  return out;
}

}  // namespace pelor::documents
