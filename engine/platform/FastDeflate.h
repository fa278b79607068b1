// A fast single-threaded zlib (RFC 1950/1951) compressor for filtered image
// rows. Page images are mostly flat colour and rows that repeat the row
// above, so instead of a general match finder it tries a handful of
// distances that pay off on such data (the previous match distance, one row,
// one pixel, one byte) and a small hash of 4-byte strings for the rest, then
// writes dynamic-Huffman blocks (stored blocks where those would be larger).
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace pictavel::platform
