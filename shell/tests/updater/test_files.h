#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ruvedoro::updater::test_files {

// The whole file as bytes; empty when it cannot be opened.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Vectors made with minisign: a key pair (test.pub), a second key (other.pub), and package.bin
// signed prehashed (the default) and legacy (-l).
inline std::string read_vector(const char* name) {
  return read_file(std::filesystem::path(UPDATER_VECTORS) / name);
}

}  // namespace ruvedoro::updater::test_files
