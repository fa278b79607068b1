#include "formats/io/RunLength.h"

namespace pictavel::platform {

namespace {
constexpr std::size_t kLongestPacket = 128;
// A run of two inside literals costs as much as the literals; three saves.
constexpr std::size_t kShortestRun = 3;
}  // namespace

void AppendPackBits(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out) {
  SplitRuns<1>(data, length, kLongestPacket, kShortestRun, [&](bool isRun, const std::uint8_t* first, std::size_t n) {
    if (isRun) {
      out.push_back(static_cast<std::uint8_t>(257 - n));
      out.push_back(*first);
    } else {
      out.push_back(static_cast<std::uint8_t>(n - 1));
      out.insert(out.end(), first, first + n);
    }
  });
}

}  // namespace pictavel::platform
