#include "transport/gzip.h"

#include <zlib.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace pelor::transport {
namespace {

constexpr int kGzipWindow = 15 + 16;  // 32 KiB window, gzip framing
constexpr int kMemLevel = 8;

// A deflate state sets up and clears some 256 KiB, more than compressing a small answer
// costs; so each thread keeps one per level and resets it between answers.
class Deflater {
 public:
  explicit Deflater(int level) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, kGzipWindow, kMemLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
      throw std::runtime_error("zlib could not start");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  // zlib keeps a pointer back to the stream, so it never moves: Deflaters live on the heap.
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

z_stream& deflaterFor(int level) {
  thread_local std::array<std::unique_ptr<Deflater>, Z_BEST_COMPRESSION + 1> deflaters;
  auto& deflater = deflaters.at(static_cast<std::size_t>(level));
  if (!deflater) {
    deflater = std::make_unique<Deflater>(level);
  } else if (deflateReset(&deflater->stream()) != Z_OK) {
    throw std::runtime_error("zlib could not reset");
  }
  return deflater->stream();
}

}  // namespace

std::string gzip(std::string_view data, int level) {
  auto& stream = deflaterFor(level);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  if (result != Z_STREAM_END) throw std::runtime_error("gzip failed");
  return out;
}

}  // namespace pelor::transport
