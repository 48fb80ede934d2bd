#pragma once
// What a stored print template may hold. Templates are data, never code: the print designer
// library evaluates some fields as script (formatters, stylers, the page-number format) and
// writes others into HTML, and a company's templates render in the window that holds the native
// bridge. catalog/print-template-fields.json lists those fields with the rule each is held to
// (every other text is plain; the numbers the library lays papers out with are numbers within
// their range); a template is refused when a field breaks its rule. The page
// checks the same before saving and cleans again before rendering.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace pelor::printing {

// `$utils.<formatter>(<literals>)`, one of the page's formatters.
bool isAllowedFormatter(std::string_view text);
// The text as a browser reads it: numeric character references and the named ones of ASCII
// characters decoded (other named references name no character that could end a literal).
std::string decodeCharacterReferences(std::string_view text);
// Only the placeholders ${paperNo} and ${paperCount} may be evaluated, even once references are
// decoded, and the markup is safe.
bool isAllowedPaperNumberFormat(std::string_view text);
// Tags and attributes of a small formatting subset, styles that fetch and run nothing.
bool isSafeMarkup(std::string_view text);
// A picture's address that stays inside its attribute: http(s), data:image/ or relative.
bool isSafeAddress(std::string_view text);
// A text that stays inside an attribute or a style: no quotes, markup, escapes or fetches.
bool isPlainText(std::string_view text);

// Where the designer JSON holds something that could run ("panels.0.printElements.3.options.
// formatter"); empty when it is safe.
std::vector<std::string> unsafeParts(const nlohmann::json& data);

}  // namespace pelor::printing
