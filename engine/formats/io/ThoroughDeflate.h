// Compressors for files that should come out small rather than fast: on
// page images they take several times as long as FastDeflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pictavel::platform {

// Appends one complete zlib stream holding in[0, size) to `out`, from
// libdeflate at level 6, and returns the number of bytes appended. Throws
// std::bad_alloc when out of memory.
std::size_t CompressZlibThoroughly(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out);

// One zlib stream compressed piece by piece by zlib at its default level,
// for input too large to hold whole, as libdeflate takes only whole inputs:
// files come out a little larger than CompressZlibThoroughly's. zlib keeps
// its own window, so no earlier input needs to stay in front of the next
// piece.
class ThoroughZlibStream {
 public:
  ThoroughZlibStream();
  ~ThoroughZlibStream();
  ThoroughZlibStream(const ThoroughZlibStream&) = delete;
  ThoroughZlibStream& operator=(const ThoroughZlibStream&) = delete;

  // Compresses in[0, size) and appends what is ready to `out`; returns the
  // number of bytes appended. `last` ends the stream; later calls append
  // nothing. Throws std::bad_alloc when zlib runs out of memory.
  std::size_t Compress(const std::uint8_t* in, std::size_t size, bool last, std::vector<std::uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pictavel::platform
