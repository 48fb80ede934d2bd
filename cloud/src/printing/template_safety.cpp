#include "printing/template_safety.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "catalog/catalog.h"

namespace pelor::printing {
namespace {

using nlohmann::json;

enum class Rule { Formatter, PageNumber, Markup, Address, FieldList, Plain };

// catalog/print-template-fields.json, read once.
struct Rules {
  std::unordered_map<std::string, Rule> byField;
  std::unordered_set<std::string> formatters, tags, attributes;
  std::vector<std::string> styleRefused;
};

Rule ruleNamed(const std::string& name) {
  static const std::unordered_map<std::string, Rule> kNames = {
      {"formatter", Rule::Formatter}, {"pageNumber", Rule::PageNumber}, {"markup", Rule::Markup},
      {"address", Rule::Address},     {"fieldList", Rule::FieldList},   {"plain", Rule::Plain}};
  auto found = kNames.find(name);
  if (found == kNames.end()) throw std::logic_error("unknown print template rule " + name);
  return found->second;
}

const Rules& rules() {
  static const Rules kRules = [] {
    const auto& table = catalog::print_template_fields();
    Rules r;
    for (const auto& row : table.at("fields"))
      r.byField.emplace(row.at("name").get<std::string>(),
                        ruleNamed(row.at("rule").get<std::string>()));
    const auto& markup = table.at("markup");
    r.formatters = table.at("formatters").get<std::unordered_set<std::string>>();
    r.tags = markup.at("tags").get<std::unordered_set<std::string>>();
    r.attributes = markup.at("attributes").get<std::unordered_set<std::string>>();
    r.styleRefused = markup.at("styleRefused").get<std::vector<std::string>>();
    return r;
  }();
  return kRules;
}

// Texts under names the table does not list are plain.
Rule ruleOf(const std::string& field) {
  auto found = rules().byField.find(field);
  return found == rules().byField.end() ? Rule::Plain : found->second;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A literal argument list: quoted texts without escapes, numbers, true/false/null, object keys
// and the punctuation of objects and lists. No names, calls or operators.
bool isLiteralList(std::string_view text) {
  std::size_t i = 0;
  int depth = 0;
  auto skipSpace = [&] {
    while (i < text.size() && isSpace(text[i])) ++i;
  };
  while (true) {
    skipSpace();
    if (i >= text.size()) return depth == 0;
    char c = text[i];
    if (c == '"' || c == '\'') {
      auto end = text.find(c, i + 1);
      if (end == std::string_view::npos) return false;
      auto body = text.substr(i + 1, end - i - 1);
      if (body.find_first_of("\\\n\r") != std::string_view::npos) return false;
      i = end + 1;
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      if (c == '-') ++i;
      auto digits = [&] {
        auto start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i > start;
      };
      if (!digits()) return false;
      if (i < text.size() && text[i] == '.' && (++i, !digits())) return false;
    } else if (isAlpha(c) || c == '_') {
      auto start = i;
      while (i < text.size() && (isAlnum(text[i]) || text[i] == '_')) ++i;
      auto word = text.substr(start, i - start);
      skipSpace();
      const bool key = i < text.size() && text[i] == ':';
      if (!key && word != "true" && word != "false" && word != "null") return false;
    } else if (c == '{' || c == '[') {
      ++depth, ++i;
    } else if (c == '}' || c == ']') {
      if (--depth < 0) return false;
      ++i;
    } else if (c == ',' || c == ':') {
      ++i;
    } else {
      return false;
    }
  }
}

bool holdsRefusedStyle(std::string_view value) {
  auto text = lower(value);
  return std::any_of(rules().styleRefused.begin(), rules().styleRefused.end(),
                     [&](const std::string& bad) { return text.find(bad) != std::string::npos; });
}

// A style value that cannot fetch or run anything.
bool isSafeStyle(std::string_view value) {
  return value.find_first_of("\\&<>") == std::string_view::npos && !holdsRefusedStyle(value);
}

// One tag at `text[i]` ('<'); moves `i` past it. False when it is not an allowed tag.
bool readTag(std::string_view text, std::size_t& i) {
  ++i;
  if (i < text.size() && text[i] == '/') ++i;
  auto start = i;
  while (i < text.size() && isAlnum(text[i])) ++i;
  if (!rules().tags.contains(lower(text.substr(start, i - start)))) return false;
  while (true) {
    auto spaced = i;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size()) return false;
    if (text[i] == '>') return ++i, true;
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') return i += 2, true;
    if (i == spaced) return false;  // attributes are separated by space
    auto nameStart = i;
    while (i < text.size() && (isAlpha(text[i]) || text[i] == '-')) ++i;
    auto name = lower(text.substr(nameStart, i - nameStart));
    if (!rules().attributes.contains(name)) return false;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    std::string_view value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      auto end = text.find(text[i], i + 1);
      if (end == std::string_view::npos) return false;
      value = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      auto valueStart = i;
      while (i < text.size() && !isSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
      value = text.substr(valueStart, i - valueStart);
    }
    if (value.find_first_of("<>`") != std::string_view::npos) return false;
    if (name == "style" && !isSafeStyle(value)) return false;
  }
}

bool textPasses(Rule rule, std::string_view text) {
  switch (rule) {
    case Rule::Formatter:
      return isAllowedFormatter(text);
    case Rule::PageNumber:
      return isAllowedPaperNumberFormat(text);
    case Rule::Markup:
      return isSafeMarkup(text);
    case Rule::Address:
      return isSafeAddress(text);
    case Rule::FieldList:
      return false;  // text would be evaluated
    case Rule::Plain:
      return isPlainText(text);
  }
  return false;
}

void collect(const json& value, const std::string& key, const std::string& path,
             std::vector<std::string>& out) {
  const auto rule = ruleOf(key);
  // The designer writes unset options as empty: nothing to run or write.
  const bool unset =
      value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
  if (unset) return;
  if (value.is_string()) {
    if (!textPasses(rule, value.get_ref<const std::string&>())) out.push_back(path);
    return;
  }
  // What is evaluated is text; a grouping field list is a list.
  const bool wrongShape = rule == Rule::Formatter || rule == Rule::PageNumber ||
                          (rule == Rule::FieldList && !value.is_array());
  if (wrongShape) {
    out.push_back(path);
    return;
  }
  auto at = [&](const std::string& part) { return path.empty() ? part : path + "." + part; };
  if (value.is_array()) {
    for (std::size_t n = 0; n < value.size(); ++n)
      collect(value[n], "", at(std::to_string(n)), out);
  } else if (value.is_object()) {
    for (const auto& [k, v] : value.items()) collect(v, k, at(k), out);
  }
}

}  // namespace

bool isAllowedFormatter(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  auto last = text.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  text = text.substr(first, last - first + 1);
  constexpr std::string_view kPrefix = "$utils.";
  if (!text.starts_with(kPrefix) || !text.ends_with(")")) return false;
  auto open = text.find('(');
  if (open == std::string_view::npos) return false;
  auto name = text.substr(kPrefix.size(), open - kPrefix.size());
  if (!rules().formatters.contains(std::string(name))) return false;
  return isLiteralList(text.substr(open + 1, text.size() - open - 2));
}

bool isAllowedPaperNumberFormat(std::string_view text) {
  std::string rest(text);
  for (std::string_view placeholder : {"${paperNo}", "${paperCount}"})
    for (auto at = rest.find(placeholder); at != std::string::npos; at = rest.find(placeholder))
      rest.erase(at, placeholder.size());
  return rest.find_first_of("`\\") == std::string::npos && rest.find("${") == std::string::npos &&
         isSafeMarkup(text);
}

bool isSafeMarkup(std::string_view text) {
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
    auto next = i + 1 < text.size() ? text[i + 1] : ' ';
    if (!isAlpha(next) && next != '/' && next != '!' && next != '?') {
      ++i;  // a plain "<", as in "数量<10"
      continue;
    }
    if (!readTag(text, i)) return false;
  }
  return true;
}

bool isSafeAddress(std::string_view text) {
  const bool breaksOut = std::any_of(text.begin(), text.end(), [](unsigned char c) {
    return c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
           c == '`';
  });
  if (breaksOut) return false;
  auto colon = text.find(':');
  auto pathStart = text.find_first_of("/?#");
  if (colon == std::string_view::npos || (pathStart != std::string_view::npos && pathStart < colon))
    return true;  // relative
  auto scheme = lower(text.substr(0, colon));
  return scheme == "http" || scheme == "https" ||
         (scheme == "data" && lower(text.substr(colon + 1)).starts_with("image/"));
}

bool isPlainText(std::string_view text) {
  return text.find_first_of("\"'<>\\&") == std::string_view::npos && !holdsRefusedStyle(text);
}

std::vector<std::string> unsafeParts(const json& data) {
  std::vector<std::string> out;
  collect(data, "", "", out);
  return out;
}

}  // namespace pelor::printing
