// The LZW of TIFF files, one strip at a time over input that arrives in
// pieces (rows). Codes are 9 to 12 bits wide, most significant bit first;
// every strip opens with ClearCode, the table starts over with another
// ClearCode when it fills, and the strip closes with EndOfInformation. The
// code width grows one code before the table needs it (the "early change"
// every TIFF reader expects), exactly where libtiff's own encoder grows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pictavel::platform {

class LzwEncoder {
 public:
  LzwEncoder();
  ~LzwEncoder();
  LzwEncoder(const LzwEncoder&) = delete;
  LzwEncoder& operator=(const LzwEncoder&) = delete;

  // Adds in[0, size) to the strip being encoded (a new one after EndStrip).
  // Never fails short of running out of memory (std::bad_alloc).
  void Encode(const std::uint8_t* in, std::size_t size);
  // Closes the strip; its bytes stay valid until the next Encode or
  // EndStrip.
  std::span<const std::uint8_t> EndStrip();

  struct State;  // the code table and the strip's bytes

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pictavel::platform
