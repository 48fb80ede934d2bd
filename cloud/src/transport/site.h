#pragma once
// Where the HTTP face listens and what it serves besides the calls, as the command line says.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelor::transport {

struct Site {
  std::string host = "127.0.0.1";
  int port = 5180;
  std::optional<std::filesystem::path> webDir;  // the built page, when served too
  bool dev = false;                             // the stand-in for the phone at /dev/scene/
  std::vector<std::string> corsOrigins;         // besides the shell's own origin
};

}  // namespace pelor::transport
