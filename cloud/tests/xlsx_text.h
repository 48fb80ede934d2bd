#pragma once
// The text inside an .xlsx workbook (every XML part, inflated), so a test can look for the
// titles and values an export wrote. Reads the zip's central directory; no zip library needed.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace pelor::fixture {

inline std::string xlsxText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string zip = buffer.str();
  auto u16 = [&](std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(zip.at(at))) |
           static_cast<uint32_t>(static_cast<unsigned char>(zip.at(at + 1))) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  auto end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("not a zip file");
  std::string text;
  std::size_t entry = u32(end + 16);
  for (uint32_t n = u16(end + 10); n > 0; --n) {
    auto method = u16(entry + 10);
    auto packed = u32(entry + 20), size = u32(entry + 24);
    auto nameLength = u16(entry + 28), extra = u16(entry + 30), comment = u16(entry + 32);
    std::size_t local = u32(entry + 42);
    std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
    std::string out(size, '\0');
    if (method == 0) {
      out = zip.substr(data, size);
    } else {
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
      z.avail_in = packed;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = size;
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
    }
    text += out;
    entry += 46 + nameLength + extra + comment;
  }
  return text;
}

}  // namespace pelor::fixture
