#pragma once
#include <string>
#include <string_view>

namespace pelor::accounts {

// Letters and digits that cannot be mistaken for one another when drawn.
std::string_view captchaAlphabet();
// An SVG of the code drawn as jittered strokes over noise; it holds no text elements.
std::string renderCaptchaSvg(std::string_view code);

}  // namespace pelor::accounts
