// A fast single-threaded zlib (RFC 1950/1951) compressor for filtered image
// rows. Page images are mostly flat colour and rows that repeat the row
// above, so instead of a general match finder it tries a handful of
// distances that pay off on such data (the previous match distance, one row,
// one pixel, one byte) and a small hash of 4-byte strings for the rest, then
// writes dynamic-Huffman blocks (stored blocks where those would be larger).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pictavel::platform {

struct ImageRowShape {
  std::size_t rowBytes = 0;    // distance from a byte to the one below it (0: not rows)
  std::size_t pixelBytes = 1;  // distance from a sample to the same sample of the previous pixel
};

// Appends one complete zlib stream holding in[0, size) to `out` and returns
// the number of bytes appended. Never fails short of running out of memory
// (std::bad_alloc).
std::size_t CompressZlib(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out,
                         ImageRowShape shape = {});

// One zlib stream compressed piece by piece, for images that arrive in
// bands. Matches reach back into the input given before, as far as the
// caller keeps it in front of the next piece.
class ZlibStream {
 public:
  explicit ZlibStream(ImageRowShape shape = {});
  ~ZlibStream();
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;

  // Compresses in[0, size) and appends what is ready to `out`; returns the
  // number of bytes appended. in[-history, 0) must repeat the end of the
  // input given before (at most the last 32 KiB of it are used). `last`
  // ends the stream; later calls append nothing. Given the whole input in
  // one call the result is that of CompressZlib.
  std::size_t Compress(const std::uint8_t* in, std::size_t size, std::size_t history, bool last,
                       std::vector<std::uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pictavel::platform
