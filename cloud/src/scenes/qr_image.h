#pragma once
#include <string>

namespace pelor::scenes {

// A QR code of `content` as a PNG data URL the page can show in an <img>.
std::string qrPngDataUrl(const std::string& content);

}  // namespace pelor::scenes
