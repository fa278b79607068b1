// Run-length splitting shared by the run-length coders (PackBits, the SGI
// and Targa schemes): they differ only in how they write a packet header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pictavel::platform {

// Cuts `count` elements of `ElementSize` bytes into packets of at most
// `maxPacket` elements: runs of one repeated element (at least `minRun` long)
// and literal stretches in between. Calls emit(isRun, firstElement, length)
// for each packet in order. The element size is fixed at compile time so the
// comparison of two elements stays a single load each.
template <std::size_t ElementSize, typename Emit>
void SplitRuns(const std::uint8_t* data, std::size_t count, std::size_t maxPacket, std::size_t minRun, Emit&& emit) {
  constexpr std::size_t elementSize = ElementSize;
  auto same = [&](std::size_t a, std::size_t b) {
    return std::memcmp(data + a * elementSize, data + b * elementSize, elementSize) == 0;
  };
  auto emitLiterals = [&](std::size_t from, std::size_t to) {
    while (from < to) {
      const std::size_t length = to - from < maxPacket ? to - from : maxPacket;
      emit(false, data + from * elementSize, length);
      from += length;
    }
  };
  std::size_t literalStart = 0;
  std::size_t i = 0;
  while (i < count) {
    std::size_t run = 1;
    while (i + run < count && run < maxPacket && same(i, i + run)) ++run;
    if (run >= minRun) {
      emitLiterals(literalStart, i);
      emit(true, data + i * elementSize, run);
      literalStart = i + run;
    }
    i += run;
  }
  emitLiterals(literalStart, count);
}

// Appends `data` packed with Apple's PackBits scheme (as PICT, MacPaint and
// Photoshop store rows): a header n of 0..127 is followed by n + 1 literal
// bytes, a header of 257 - n (as a byte) by one byte repeated n times.
void AppendPackBits(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);

// The longest result of AppendPackBits for `length` bytes.
constexpr std::size_t MaxPackBitsLength(std::size_t length) { return length + (length + 127) / 128; }

}  // namespace pictavel::platform
