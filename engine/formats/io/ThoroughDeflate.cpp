/*
 * Appends zlib streams to a caller's vector, leaving the bytes already there untouched. Both paths
 * grow the vector past its old end, compress into the new room and cut off what was not filled.
 * The one-shot path makes a compressor per call, while the stream keeps its zlib state across
 * calls until the last piece.
 */
#include "formats/io/ThoroughDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <limits>
#include <new>

namespace pictavel::platform {

namespace {

constexpr int kLibdeflateLevel = 6;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

std::size_t CompressZlibThoroughly(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out) {
  const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kLibdeflateLevel));
  if (!compressor) throw std::bad_alloc();
  const std::size_t start = out.size();
  // The bound is the worst case for this size, so the compression below cannot run out of room.
  out.resize(start + libdeflate_zlib_compress_bound(compressor.get(), size));
  const std::size_t written = libdeflate_zlib_compress(compressor.get(), in, size, out.data() + start, out.size() - start);
  out.resize(start + written);
  return written;
}

struct ThoroughZlibStream::State {
  State() {
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::bad_alloc();
  }
  ~State() { deflateEnd(&stream); }
  // zlib's internal state points back to its z_stream, so the struct must stay at one address.
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  z_stream stream{};
  bool finished = false;
};

ThoroughZlibStream::ThoroughZlibStream() : state_(std::make_unique<State>()) {}
// Defaulted here because unique_ptr needs the complete State to delete it.
ThoroughZlibStream::~ThoroughZlibStream() = default;

std::size_t ThoroughZlibStream::Compress(const std::uint8_t* in, std::size_t size, bool last,
                                         std::vector<std::uint8_t>& out) {
  State& state = *state_;
  if (state.finished) return 0;
  z_stream& z = state.stream;
  const std::size_t start = out.size();
  std::size_t left = size;
  z.next_in = const_cast<Bytef*>(in);  // zlib's interface predates const
  for (;;) {
    // zlib counts in unsigned int: feed a huge piece in parts.
    const std::size_t part = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
    z.avail_in = static_cast<uInt>(part);
    left -= part;
    // Only the final part may finish the stream: 5 GiB goes in as 4294967295 bytes unflushed, then
    // 1073741825 with Z_FINISH.
    const int flush = last && left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result;
    do {
      const std::size_t used = out.size();
      // Halving the bound keeps the room within zlib's unsigned int even for the largest part; the
      // loop supplies more when it fills.
      const std::size_t room = std::max<std::size_t>(deflateBound(&z, z.avail_in) / 2 + 64, 64 * 1024);
      out.resize(used + room);
      z.next_out = out.data() + used;
      z.avail_out = static_cast<uInt>(room);
      result = deflate(&z, flush);
      out.resize(used + room - z.avail_out);
      if (result == Z_STREAM_ERROR) throw std::bad_alloc();
    } while (z.avail_in != 0 || (flush == Z_FINISH && result != Z_STREAM_END) || z.avail_out == 0);
    if (left == 0) break;
  }
  if (last) state.finished = true;
  return out.size() - start;
}

}  // namespace pictavel::platform
