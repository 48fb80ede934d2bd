#pragma once
// What a stored print template may hold. Templates are data, never code: the print designer
// library evaluates some options as script (formatters, stylers, the page-number format) and
// inserts texts as HTML, and a company's templates render in the window that holds the native
// bridge. So a template is refused when an evaluated option is anything but a call of one of
// the page's formatters with literal arguments, `$utils.<formatter>(<literals>)`, when a page
// number format holds more than its two placeholders, or when a text carries markup outside a
// small formatting subset (no scripts, handlers, links, images or style sheets). The page
// checks the same before saving and cleans again before rendering.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace pelor::printing {

bool isAllowedFormatter(std::string_view text);
bool isAllowedPaperNumberFormat(std::string_view text);
bool isSafeMarkup(std::string_view text);

// Where the designer JSON holds something that could run ("panels.0.printElements.3.options.
// formatter"); empty when it is safe.
std::vector<std::string> unsafeParts(const nlohmann::json& data);

}  // namespace pelor::printing
