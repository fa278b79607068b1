// Bytes laid out with a ByteSink and handed on to a ByteOutput a piece at a
// time, for the hand-written formats whose rows arrive in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/io/ByteSink.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

class StreamedBytes {
 public:
  explicit StreamedBytes(ByteOutput& output) : output_(output), sink_(buffer_) {}

  ByteSink& Sink() { return sink_; }
  // The file offset of the next byte.
  std::uint64_t Offset() const { return output_.Size() + buffer_.size(); }
  // Hands the bytes on once a piece has gathered.
  bool FlushWhenFull() { return buffer_.size() < kPiece || Flush(); }
  bool Flush() {
    const bool ok = output_.Append(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;

  ByteOutput& output_;
  std::vector<std::uint8_t> buffer_;
  ByteSink sink_;
};

}  // namespace pictavel::platform
