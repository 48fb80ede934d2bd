/*
 * Draws a captcha code as a 120 × 40 SVG: a pale background, then random curves and dots, then
 * each known character as polylines from a fixed stroke table, jittered, coloured and rotated at
 * random. All randomness comes from libsodium's randombytes_uniform. captchaAlphabet lists exactly
 * the twenty characters the table can draw, and renderCaptchaSvg skips any character outside the
 * table, leaving no mark for it.
 */
#include "accounts/captcha_image.h"

#include <sodium.h>

#include <cstdio>
#include <map>
#include <vector>

namespace pelor::accounts {
namespace {

struct Point {
  int x, y;  // on a 5 × 7 grid, y downwards
};
using Stroke = std::vector<Point>;
using Glyph = std::vector<Stroke>;

// Built once on first use and shared by every call; each glyph is a list of strokes, and each
// stroke is one polyline through its points in order.
const std::map<char, Glyph>& glyphs() {
  static const std::map<char, Glyph> table = {
      {'A', {{{0, 6}, {2, 0}, {4, 6}}, {{1, 3}, {3, 3}}}},
      {'C', {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}}},
      {'E', {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}, {{0, 3}, {3, 3}}}},
      {'F', {{{4, 0}, {0, 0}, {0, 6}}, {{0, 3}, {3, 3}}}},
      {'H', {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}}},
      {'K', {{{0, 0}, {0, 6}}, {{4, 0}, {0, 3}, {4, 6}}}},
      {'L', {{{0, 0}, {0, 6}, {4, 6}}}},
      {'M', {{{0, 6}, {0, 0}, {2, 3}, {4, 0}, {4, 6}}}},
      {'N', {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}}},
      {'P', {{{0, 6}, {0, 0}, {4, 0}, {4, 3}, {0, 3}}}},
      {'T', {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}}},
      {'U', {{{0, 0}, {0, 6}, {4, 6}, {4, 0}}}},
      {'V', {{{0, 0}, {2, 6}, {4, 0}}}},
      {'W', {{{0, 0}, {1, 6}, {2, 3}, {3, 6}, {4, 0}}}},
      {'X', {{{0, 0}, {4, 6}}, {{4, 0}, {0, 6}}}},
      {'Y', {{{0, 0}, {2, 3}, {4, 0}}, {{2, 3}, {2, 6}}}},
      {'3', {{{0, 0}, {4, 0}, {4, 6}, {0, 6}}, {{1, 3}, {4, 3}}}},
      {'4', {{{3, 6}, {3, 0}, {0, 4}, {4, 4}}}},
      {'7', {{{0, 0}, {4, 0}, {1, 6}}}},
      {'9', {{{4, 3}, {0, 3}, {0, 0}, {4, 0}, {4, 6}, {0, 6}}}},
  };
  return table;
}

// A uniform value in [lo, hi].
double between(double lo, double hi) {
  // randombytes_uniform(10001) yields 0..10000, so both ends are reachable; between(-0.35, 0.35)
  // moves a point by at most 0.35 grid units, in steps of 0.00007.
  return lo + (hi - lo) * randombytes_uniform(10001) / 10000.0;
}

std::string color() {
  char buf[8];
  // Each channel is 40..159, at most 0x9f, so every colour stays well darker than the #f3f6fb
  // background; buf holds '#', six hex digits and the NUL.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", 40 + randombytes_uniform(120),
                40 + randombytes_uniform(120), 40 + randombytes_uniform(120));
  return buf;
}

void appendStroke(std::string& svg, const Stroke& stroke, double left, const std::string& ink) {
  // One grid unit is 4.2 px and glyphs start 6 px down, so rows 0..6 land at y 6..31.2 before
  // jitter of about ±1.5 px, inside the 40-px height.
  constexpr double kUnit = 4.2, kTop = 6;
  svg += "<polyline fill=\"none\" stroke-linecap=\"round\" stroke-width=\"2.4\" stroke=\"" + ink +
         "\" points=\"";
  char buf[48];
  for (const auto& p : stroke) {
    std::snprintf(buf, sizeof buf, "%.1f,%.1f ", left + (p.x + between(-0.35, 0.35)) * kUnit,
                  kTop + (p.y + between(-0.35, 0.35)) * kUnit);
    svg += buf;
  }
  svg += "\"/>";
}

void appendNoise(std::string& svg) {
  char buf[160];
  // Five quadratic curves run from the left quarter to the right edge, then 24 dots of radius
  // 0.5..1.4; drawn first, they lie beneath the glyphs.
  for (int i = 0; i < 5; ++i) {
    std::snprintf(buf, sizeof buf,
                  "<path fill=\"none\" stroke-width=\"1\" stroke=\"%s\" d=\"M%.0f %.0f Q%.0f "
                  "%.0f %.0f %.0f\"/>",
                  color().c_str(), between(0, 30), between(0, 40), between(20, 100), between(0, 40),
                  between(90, 120), between(0, 40));
    svg += buf;
  }
  for (int i = 0; i < 24; ++i) {
    std::snprintf(buf, sizeof buf, "<circle r=\"%.1f\" cx=\"%.0f\" cy=\"%.0f\" fill=\"%s\"/>",
                  between(0.5, 1.4), between(0, 120), between(0, 40), color().c_str());
    svg += buf;
  }
}

}  // namespace

std::string_view captchaAlphabet() { return "ACEFHKLMNPTUVWXY3479"; }

std::string renderCaptchaSvg(std::string_view code) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\" "
      "viewBox=\"0 0 120 40\"><rect width=\"120\" height=\"40\" fill=\"#f3f6fb\"/>";
  appendNoise(svg);
  // Glyphs start 12 px in and advance 22..27 px each; for four characters the last starts at most
  // at 12 + 3 × 27 = 93 and, 16.8 px wide, ends before 110.
  double left = 12;
  char buf[96];
  for (char c : code) {
    auto glyph = glyphs().find(c);
    if (glyph == glyphs().end()) continue;
    // Each glyph turns by up to 18 degrees about x = left + 8, y = 20, close to its centre at left
    // + 8.4, 18.6, so it does not swing out of its column.
    std::snprintf(buf, sizeof buf, "<g transform=\"rotate(%.0f %.0f 20)\">", between(-18, 18),
                  left + 8);
    svg += buf;
    // One colour per glyph, shared by all its strokes so each character reads as one shape.
    auto ink = color();
    for (const auto& stroke : glyph->second) appendStroke(svg, stroke, left, ink);
    svg += "</g>";
    left += between(22, 27);
  }
  return svg + "</svg>";
}

}  // namespace pelor::accounts
