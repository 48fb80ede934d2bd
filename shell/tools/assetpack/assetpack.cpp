// assetpack: compresses every file below a folder with Brotli into one blob and writes a C++
// source with the file table and its exact-match index (see shell/src/assets/asset_table.h).
//
//   assetpack <input folder> <output .cpp> <output .bin> <function name>
//
// The source defines `const ruvedoro::AssetTable& ruvedoro::embedded::<function name>()`; the blob
// is pulled in with .incbin, which keeps compiling fast however large the front end grows.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_table.h"

namespace fs = std::filesystem;

namespace {

struct PackedFile {
  std::string key;
  fs::path source;
  std::string compressed;
  std::size_t size = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                             &out_size, reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(out_size);
  return out;
}

std::vector<PackedFile> list_files(const fs::path& root) {
  std::vector<PackedFile> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    files.push_back({"/" + fs::relative(item.path(), root).generic_string(), item.path(), {}, 0});
  }
  std::ranges::sort(files, {}, &PackedFile::key);
  return files;
}

// Quality 11 is slow, so the files are spread over a few threads.
void compress_all(std::vector<PackedFile>& files) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::string failure;
  auto work = [&] {
    try {
      for (std::size_t i; !failed && (i = next++) < files.size();) {
        std::string bytes = read_file(files[i].source);
        files[i].size = bytes.size();
        files[i].compressed = compress(bytes);
      }
    } catch (const std::exception& error) {
      if (!failed.exchange(true)) failure = error.what();
    }
  };
  {
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  }
  if (failed) throw std::runtime_error(failure);
}

std::string cpp_string_literal(std::string_view text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (c < 0x20 || c >= 0x7F || c == '?') {
      // Octal escapes end after three digits, so the next character cannot join them.
      out << '\\' << static_cast<char>('0' + (c >> 6)) << static_cast<char>('0' + ((c >> 3) & 7))
          << static_cast<char>('0' + (c & 7));
    } else {
      out << c;
    }
  }
  out << '"';
  return out.str();
}

std::vector<std::uint32_t> build_slots(const std::vector<PackedFile>& files) {
  // At most half full, so probe chains stay short.
  std::vector<std::uint32_t> slots(std::bit_ceil(files.size() * 2 + 1), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t n = 0; n < files.size(); ++n) {
    std::size_t i = ruvedoro::asset_key_hash(files[n].key) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = static_cast<std::uint32_t>(n + 1);
  }
  return slots;
}

void write_outputs(const std::vector<PackedFile>& files, const fs::path& cpp_path,
                   const fs::path& bin_path, const std::string& function) {
  std::ofstream bin(bin_path, std::ios::binary);
  std::ostringstream entries;
  std::uint64_t offset = 0;
  for (const auto& file : files) {
    bin.write(file.compressed.data(), static_cast<std::streamsize>(file.compressed.size()));
    entries << "    {" << cpp_string_literal(file.key) << ", " << offset << "u, "
            << file.compressed.size() << "u, " << file.size << "u},\n";
    offset += file.compressed.size();
  }
  if (offset > UINT32_MAX) throw std::runtime_error("the front end is too large to embed");
  if (!bin.flush()) throw std::runtime_error("cannot write " + bin_path.string());

  std::ostringstream slots;
  for (std::uint32_t slot : build_slots(files)) slots << slot << "u,";

  const std::string blob = "ruvedoro_asset_blob_" + function;
  const std::string blob_file = fs::absolute(bin_path).string();
  if (blob_file.find_first_of("\"\\\n") != std::string::npos)
    throw std::runtime_error("the output path must not hold quotes or backslashes: " + blob_file);
  std::ofstream cpp(cpp_path);
  cpp << "// Generated by assetpack; do not edit.\n"
      << "#include \"assets/asset_table.h\"\n\n"
      << "asm(\".section .rodata\\n.balign 16\\n"
      << blob << ":\\n.incbin \\\"" << blob_file << "\\\"\\n.byte 0\\n.previous\\n\");\n"
      << "extern \"C\" const unsigned char " << blob << "[];\n\n"
      << "namespace ruvedoro::embedded {\nnamespace {\n"
      << "constexpr AssetEntry kEntries[] = {\n"
      << entries.str() << "};\n"
      << "constexpr std::uint32_t kSlots[] = {" << slots.str() << "};\n"
      << "}  // namespace\n\n"
      << "const AssetTable& " << function << "() {\n"
      << "  static const AssetTable table{kEntries, kSlots, " << blob << "};\n"
      << "  return table;\n}\n"
      << "}  // namespace ruvedoro::embedded\n";
  if (!cpp.flush()) throw std::runtime_error("cannot write " + cpp_path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: assetpack <input folder> <output .cpp> <output .bin> <function name>\n";
    return 2;
  }
  try {
    auto files = list_files(argv[1]);
    if (files.empty()) throw std::runtime_error(std::string("no files below ") + argv[1]);
    compress_all(files);
    write_outputs(files, argv[2], argv[3], argv[4]);
  } catch (const std::exception& error) {
    std::cerr << "assetpack: " << error.what() << "\n";
    return 1;
  }
}
