#include "formats/IcoEncoder.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <new>

#include "formats/io/BitmapRows.h"
#include "formats/IconPng.h"

namespace pictavel::platform {
namespace {

constexpr int kSides[] = {16, 32, 48, 256};
constexpr std::size_t kImageCount = std::size(kSides);
constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Bits per pixel of a PNG from its header: the PNG encoder leaves out an
// alpha channel that shows nothing (a square page fills the icon), and the
// directory must not claim one then.
std::uint32_t PngBitsPerPixel(const std::vector<std::uint8_t>& png) {
  constexpr std::size_t kBitDepth = 24;  // signature, chunk length and type, width, height
  constexpr std::size_t kColorType = 25;
  if (png.size() <= kColorType) return 32;
  const std::uint32_t channels = png[kColorType] == 6 ? 4 : png[kColorType] == 2 ? 3 : png[kColorType] == 4 ? 2 : 1;
  return channels * png[kBitDepth];
}

// Directory entry: width, height (one byte each, 0 meaning 256), palette
// size 0, reserved 0, planes 1, bits per pixel, data length and offset.
void PutEntry(std::uint8_t* at, int side, const std::vector<std::uint8_t>& png, std::size_t offset) {
  at[0] = at[1] = static_cast<std::uint8_t>(side == 256 ? 0 : side);
  at[2] = at[3] = 0;
  PutLittleEndian(at + 4, 1, 2);
  PutLittleEndian(at + 6, PngBitsPerPixel(png), 2);
  PutLittleEndian(at + 8, static_cast<std::uint32_t>(png.size()), 4);
  PutLittleEndian(at + 12, static_cast<std::uint32_t>(offset), 4);
}

bool WriteIco(const PageBitmap& image, std::vector<std::uint8_t>& out) {
  out.assign(kDirectorySize + kImageCount * kEntrySize, 0);
  PutLittleEndian(out.data() + 2, 1, 2);  // resource type: icon
  PutLittleEndian(out.data() + 4, kImageCount, 2);
  std::vector<std::uint8_t> png;
  for (std::size_t i = 0; i < kImageCount; ++i) {
    if (!EncodeSquareIconPng(image, kSides[i], png)) return false;
    PutEntry(out.data() + kDirectorySize + i * kEntrySize, kSides[i], png, out.size());
    out.insert(out.end(), png.begin(), png.end());
  }
  // Offsets and lengths are 32-bit; four small icons stay far below.
  return out.size() <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

bool EncodeICOImage(const PageBitmap& image, const ImageProperties&, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  try {
    return WriteIco(image, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pictavel::platform
