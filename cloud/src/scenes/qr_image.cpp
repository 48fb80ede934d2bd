/*
 * Encodes text as a QR symbol with libqrencode, paints each dark module as a kScale by kScale
 * block of black pixels inside a white border kMargin modules wide on a 1-bit grayscale bitmap,
 * has libpng write that bitmap as PNG into a string, and returns it base64-encoded in a data URL.
 */
#include "scenes/qr_image.h"

#include <png.h>
#include <qrencode.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/crypto.h"

namespace pelor::scenes {
namespace {

// Both are in modules and pixels per module; a 25-module symbol becomes (25 + 2 × 4) × 6 = 198
// pixels square.
constexpr int kScale = 6, kMargin = 4;

struct QrDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

std::string encodePng(const std::vector<std::vector<png_byte>>& rows, int size) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start");
  }
  // libpng reports errors by jumping back here, so both structs are freed before the exception
  // leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  // Each chunk libpng writes is appended to `out`; no flush function is needed for a string.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, size, size, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (const auto& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::string qrPngDataUrl(const std::string& content) {
  // Version 0 lets the library pick the smallest version that fits; the text is case-sensitive
  // 8-bit data.
  std::unique_ptr<QRcode, QrDeleter> code(
      QRcode_encodeString(content.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) throw std::runtime_error("QR encoding failed");
  int size = (code->width + 2 * kMargin) * kScale;
  // 1 bit per pixel, white = 1.
  std::vector<std::vector<png_byte>> rows(size, std::vector<png_byte>((size + 7) / 8, 0xFF));
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      // Only the low bit of each module byte says whether the module is dark.
      if (!(code->data[y * code->width + x] & 1)) continue;
      for (int dy = 0; dy < kScale; ++dy)
        for (int dx = 0; dx < kScale; ++dx) {
          int px = (x + kMargin) * kScale + dx, py = (y + kMargin) * kScale + dy;
          // The leftmost pixel is a byte's high bit: px 10 clears bit 0x80 >> 2 = 0x20 of byte 1.
          rows[py][px / 8] &= static_cast<png_byte>(~(0x80 >> (px % 8)));
        }
    }
  return "data:image/png;base64," + crypto::base64(encodePng(rows, size));
}

}  // namespace pelor::scenes
