/*
 * Checks a print-designer template, held as JSON, field by field against rules read once from the
 * catalog's print template table. unsafeParts walks the whole tree through collect, which picks
 * each value's rule by its key (unlisted keys are plain), checks numbers against their range and
 * texts through textPasses, and records the dotted path of every breach. textPasses sends each
 * rule to one public checker: formatter calls with literal arguments, page-number formats read
 * after character references are decoded, a small markup subset scanned tag by tag, picture
 * addresses and plain text. The parsed rules live in one static built on first use, so a malformed
 * table throws on the first check.
 */
#include "printing/template_safety.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "catalog/catalog.h"
#include "core/text.h"

namespace pelor::printing {
namespace {

using nlohmann::json;

// The check a field is held to; the table names each one by the text ruleNamed maps.
enum class Rule { Formatter, PageNumber, Markup, Address, FieldList, Plain, Number };

// Inclusive bounds a Number field must fall within; collect compares with >= and <=.
struct Range {
  double least, greatest;
};

// catalog/print-template-fields.json, read once.
struct Rules {
  std::unordered_map<std::string, Rule> byField;
  std::unordered_map<std::string, Range> rangeByField;
  std::unordered_set<std::string> formatters, tags, attributes;
  std::vector<std::string> styleRefused;
};

// An unknown rule text throws logic_error, so a table naming a rule this code lacks fails while
// rules() is first built.
Rule ruleNamed(const std::string& name) {
  static const std::unordered_map<std::string, Rule> kNames = {
      {"formatter", Rule::Formatter}, {"pageNumber", Rule::PageNumber}, {"markup", Rule::Markup},
      {"address", Rule::Address},     {"fieldList", Rule::FieldList},   {"plain", Rule::Plain},
      {"number", Rule::Number}};
  auto found = kNames.find(name);
  if (found == kNames.end()) throw std::logic_error("unknown print template rule " + name);
  return found->second;
}

const Rules& rules() {
  // Built once, on the first call, by a function-local static; a missing key (at()) or an unknown
  // rule throws from that first call. Duplicate field names keep their first row, as emplace does
  // not overwrite.
  static const Rules kRules = [] {
    const auto& table = catalog::print_template_fields();
    Rules r;
    const auto& ranges = table.at("ranges");
    for (const auto& row : table.at("fields")) {
      const auto name = row.at("name").get<std::string>();
      const auto rule = ruleNamed(row.at("rule").get<std::string>());
      r.byField.emplace(name, rule);
      if (rule != Rule::Number) continue;
      // Only Number rows need a range: "range" names an entry of "ranges", read as [least,
      // greatest].
      const auto& range = ranges.at(row.at("range").get<std::string>());
      r.rangeByField.emplace(name, Range{range.at(0).get<double>(), range.at(1).get<double>()});
    }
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

// The five whitespace characters these parsers skip; vertical tab is not among them.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// The casts to unsigned char keep bytes above 127, as in UTF-8 text, from reaching the <cctype>
// calls as negative values.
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
  // i walks the text once; depth counts open braces and brackets together, and the list is
  // accepted only when it ends with the count back at zero.
  int depth = 0;
  auto skipSpace = [&] {
    while (i < text.size() && isSpace(text[i])) ++i;
  };
  while (true) {
    skipSpace();
    if (i >= text.size()) return depth == 0;
    char c = text[i];
    if (c == '"' || c == '\'') {
      // A string ends at the next matching quote, so the other quote may appear inside it, as in
      // "it's".
      auto end = text.find(c, i + 1);
      if (end == std::string_view::npos) return false;
      auto body = text.substr(i + 1, end - i - 1);
      // No backslash or line break, so a string cannot escape its own quotes or span lines.
      if (body.find_first_of("\\\n\r") != std::string_view::npos) return false;
      i = end + 1;
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      // Numbers are an optional minus, digits and an optional fraction: "-1.5" passes, while "1."
      // and "1e5" are refused, the e starting a word that is neither a key nor a literal.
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
      // A bare word passes only as an object key, followed by a colon that the punctuation branch
      // then consumes, or as true, false or null, so no name or call can appear.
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
  // Case-insensitive: the value is lowered and searched for each refused entry of the table as a
  // substring.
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
  // Skips the '<' and the '/' of a closing tag; the tag name is letters and digits, looked up
  // lowercased.
  ++i;
  if (i < text.size() && text[i] == '/') ++i;
  auto start = i;
  while (i < text.size() && isAlnum(text[i])) ++i;
  if (!rules().tags.contains(lower(text.substr(start, i - start)))) return false;
  // Each pass reads one attribute or the end of the tag; reaching the end of the text first
  // refuses the tag.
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
    // A quoted value runs to the same quote; an unquoted one stops at space, '>' or '/', so in
    // "a=x/>" the value is "x" and the tag then closes as self-closing.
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
    // No value may hold angle brackets or a backtick, and a style value must also pass
    // isSafeStyle.
    if (value.find_first_of("<>`") != std::string_view::npos) return false;
    if (name == "style" && !isSafeStyle(value)) return false;
  }
}

// A string value is checked against its field's rule; the two false cases refuse any text for
// fields that must be a list or a number.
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
    case Rule::Number:
      return false;  // computed with as text, it makes the layout NaN
  }
  // Reached only by a value outside the enum.
  return false;
}

// key is the field name that decides the rule; path is the dotted location reported, with array
// indexes as parts. Breaches are appended to out, so one call reports every bad field, not only
// the first.
void collect(const json& value, const std::string& key, const std::string& path,
             std::vector<std::string>& out) {
  const auto rule = ruleOf(key);
  // The designer writes unset options as empty: nothing to run or write.
  const bool unset =
      value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
  if (unset) return;
  // A number in a Number field must lie in the field's range; the negated test also counts NaN as
  // out of range.
  if (rule == Rule::Number && value.is_number()) {
    const auto& range = rules().rangeByField.at(key);
    const auto number = value.get<double>();
    if (!(number >= range.least && number <= range.greatest)) out.push_back(path);
    return;
  }
  // Every string meets its rule's text check, including a number written as text under a Number
  // field, which textPasses refuses.
  if (value.is_string()) {
    if (!textPasses(rule, value.get_ref<const std::string&>())) out.push_back(path);
    return;
  }
  // What is evaluated is text, a grouping field list is a list, a number is a number.
  const bool wrongShape = rule == Rule::Formatter || rule == Rule::PageNumber ||
                          rule == Rule::Number || (rule == Rule::FieldList && !value.is_array());
  if (wrongShape) {
    out.push_back(path);
    return;
  }
  // Joins path parts with dots; the root's children get no leading dot, giving "panels", then
  // "panels.0".
  auto at = [&](const std::string& part) { return path.empty() ? part : path + "." + part; };
  // Array elements carry an empty key, so ruleOf gives them the empty name's rule, plain when
  // unlisted. A boolean, or a number outside a Number field, ends here without a report.
  if (value.is_array()) {
    for (std::size_t n = 0; n < value.size(); ++n)
      collect(value[n], "", at(std::to_string(n)), out);
  } else if (value.is_object()) {
    for (const auto& [k, v] : value.items()) collect(v, k, at(k), out);
  }
}

// Named references of ASCII characters: of all named references, the only ones that spell a
// backtick, a backslash, a dollar sign or a brace.
const std::unordered_map<std::string_view, char>& asciiReferences() {
  static const std::unordered_map<std::string_view, char> kNames = {
      {"Tab", '\t'},         {"NewLine", '\n'},
      {"excl", '!'},         {"quot", '"'},
      {"QUOT", '"'},         {"num", '#'},
      {"dollar", '$'},       {"percnt", '%'},
      {"amp", '&'},          {"AMP", '&'},
      {"apos", '\''},        {"lpar", '('},
      {"rpar", ')'},         {"ast", '*'},
      {"midast", '*'},       {"plus", '+'},
      {"comma", ','},        {"period", '.'},
      {"sol", '/'},          {"colon", ':'},
      {"semi", ';'},         {"lt", '<'},
      {"LT", '<'},           {"equals", '='},
      {"gt", '>'},           {"GT", '>'},
      {"quest", '?'},        {"commat", '@'},
      {"lsqb", '['},         {"lbrack", '['},
      {"bsol", '\\'},        {"rsqb", ']'},
      {"rbrack", ']'},       {"Hat", '^'},
      {"lowbar", '_'},       {"UnderBar", '_'},
      {"grave", '`'},        {"DiacriticalGrave", '`'},
      {"lcub", '{'},         {"lbrace", '{'},
      {"verbar", '|'},       {"vert", '|'},
      {"VerticalLine", '|'}, {"rcub", '}'},
      {"rbrace", '}'}};
  return kNames;
}

// A numeric reference at `text[i]` ("&#..."): its character appended and `i` moved past it, as a
// browser reads one (the semicolon may be left out; no code point reads as U+FFFD). False when
// there are no digits.
bool readNumericReference(std::string_view text, std::size_t& i, std::string& out) {
  // The caller has seen "&#"; digits start right after it, or after an 'x' or 'X' for hex.
  auto at = i + 2;
  const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
  if (hex) ++at;
  const auto digitsStart = at;
  char32_t code = 0;
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    // Decimal digits count in both bases; the letters a to f only in hex.
    const int digit = std::isdigit(c)                ? c - '0'
                      : hex && std::isxdigit(c) != 0 ? std::tolower(c) - 'a' + 10
                                                     : -1;
    if (digit < 0) break;
    // Clamping at 0x110000, one past the highest code point, keeps a long digit run from
    // overflowing and wrapping back into range: "&#99999999999;" stays at 0x110000 and becomes
    // U+FFFD.
    code = std::min<char32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
  }
  // With no digits, as in "&#;" or "&#x;", nothing is consumed and the caller copies the '&' as
  // text.
  if (at == digitsStart) return false;
  if (at < text.size() && text[at] == ';') ++at;
  // Zero, values beyond U+10FFFF and surrogates become U+FFFD; "&#x60" without a semicolon still
  // appends a backtick.
  const bool noCharacter = code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
  text::appendUtf8(out, noCharacter ? 0xFFFD : code);
  i = at;
  return true;
}

// A named reference of an ASCII character at `text[i]` ("&name;"), as readNumericReference.
bool readNamedReference(std::string_view text, std::size_t& i, std::string& out) {
  // The name runs from after '&' to the next ';' and must match a table key exactly, case
  // included: "&grave;" becomes a backtick, while "&amp x;" stays as written.
  const auto end = text.find(';', i + 1);
  if (end == std::string_view::npos) return false;
  const auto found = asciiReferences().find(text.substr(i + 1, end - i - 1));
  if (found == asciiReferences().end()) return false;
  out += found->second;
  i = end + 1;
  return true;
}

}  // namespace

std::string decodeCharacterReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Numeric when '&' is followed by '#', named otherwise; when the reference does not read, the
    // '&' is copied and the scan moves one byte on.
    const bool reference = text[i] == '&' && (i + 1 < text.size() && text[i + 1] == '#'
                                                  ? readNumericReference(text, i, out)
                                                  : readNamedReference(text, i, out));
    if (!reference) out += text[i++];
  }
  return out;
}

bool isAllowedFormatter(std::string_view text) {
  // Spaces, tabs and line breaks around the call are trimmed before the shape checks.
  auto first = text.find_first_not_of(" \t\r\n");
  auto last = text.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  text = text.substr(first, last - first + 1);
  constexpr std::string_view kPrefix = "$utils.";
  if (!text.starts_with(kPrefix) || !text.ends_with(")")) return false;
  // The name is everything between the prefix and the first '(', and the arguments lie between
  // that and the final ')': for " $utils.x(2, 'a') " the name is "x" and the list "2, 'a'".
  auto open = text.find('(');
  if (open == std::string_view::npos) return false;
  auto name = text.substr(kPrefix.size(), open - kPrefix.size());
  if (!rules().formatters.contains(std::string(name))) return false;
  return isLiteralList(text.substr(open + 1, text.size() - open - 2));
}

bool isAllowedPaperNumberFormat(std::string_view text) {
  // Evaluated as the page reads it, references decoded: "&#x60;" is a backtick there.
  std::string rest = decodeCharacterReferences(text);
  // Each search restarts from the front, so an erase that joins text into a new placeholder
  // removes that too; "$${paperNo}{x}" leaves "${x}", which the next check refuses.
  for (std::string_view placeholder : {"${paperNo}", "${paperCount}"})
    for (auto at = rest.find(placeholder); at != std::string::npos; at = rest.find(placeholder))
      rest.erase(at, placeholder.size());
  // Backticks, backslashes and any other "${" are looked for in the decoded text, while the markup
  // is checked on the text as written: "&#x24;{x}" decodes to "${x}" and is refused.
  return rest.find_first_of("`\\") == std::string::npos && rest.find("${") == std::string::npos &&
         isSafeMarkup(text);
}

bool isSafeMarkup(std::string_view text) {
  // Scans from each '<' to the next; an accepted tag leaves i just past its end, so text between
  // tags is not parsed.
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
    auto next = i + 1 < text.size() ? text[i + 1] : ' ';
    // Only a '<' before a letter, '/', '!' or '?' opens a tag, and readTag must accept each such
    // tag; a '<' at the very end reads as plain.
    if (!isAlpha(next) && next != '/' && next != '!' && next != '?') {
      ++i;  // a plain "<", as in "数量<10"
      continue;
    }
    if (!readTag(text, i)) return false;
  }
  return true;
}

bool isSafeAddress(std::string_view text) {
  // Bytes are read unsigned, so UTF-8 bytes above 127 pass this test while controls, space and DEL
  // do not.
  const bool breaksOut = std::any_of(text.begin(), text.end(), [](unsigned char c) {
    return c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
           c == '`';
  });
  if (breaksOut) return false;
  auto colon = text.find(':');
  auto pathStart = text.find_first_of("/?#");
  // No colon, or a colon after the first '/', '?' or '#', means no scheme: "img/a:b.png" is
  // relative and passes.
  if (colon == std::string_view::npos || (pathStart != std::string_view::npos && pathStart < colon))
    return true;  // relative
  auto scheme = lower(text.substr(0, colon));
  // The scheme is compared lowercased, so "HTTPS:" passes; a data address must continue with
  // "image/" after the colon, in any case.
  return scheme == "http" || scheme == "https" ||
         (scheme == "data" && lower(text.substr(colon + 1)).starts_with("image/"));
}

bool isPlainText(std::string_view text) {
  // An empty text passes here, though collect treats empty strings as unset before any rule is
  // applied.
  return text.find_first_of("\"'<>\\&") == std::string_view::npos && !holdsRefusedStyle(text);
}

// Starts at the root with an empty key and path, so the root's own rule is the one the empty name
// gets.
std::vector<std::string> unsafeParts(const json& data) {
  std::vector<std::string> out;
  collect(data, "", "", out);
  return out;
}

}  // namespace pelor::printing
