// Replacing the program file: the new bytes are written next to it and renamed over it, so a
// crash leaves either the old or the new program, never a torn one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ruvedoro::updater {

// Nothing on success, otherwise why it failed (the target is then untouched).
std::optional<std::string> replace_file_atomically(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

// The path of the running program as it was at start-up: read once, because /proc/self/exe
// names the replaced (deleted) file once an update has been installed.
const std::filesystem::path& program_path();

}  // namespace ruvedoro::updater
