/*
 * Writes one failure line to standard error without letting any exception out. Newlines become
 * spaces so the entry stays on one line, and if building the text throws, a fixed line is written
 * instead.
 */
#include "app/boundary.h"

#include <cstdio>
#include <string>

namespace ruvedoro {

void log_boundary_failure(std::string_view where, std::string_view what) noexcept {
  std::string line;
  try {
    line.append(where).append(": ").append(what);
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
  } catch (...) {
    line.clear();
  }
  std::fprintf(stderr, "%s\n", line.empty() ? "failure at a callback boundary" : line.c_str());
  std::fflush(stderr);
}

}  // namespace ruvedoro
