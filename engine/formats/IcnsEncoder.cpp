#include "formats/IcnsEncoder.h"

#include <cstddef>
#include <limits>
#include <new>
#include <string_view>

#include "formats/io/BitmapRows.h"
#include "formats/IconPng.h"

namespace pictavel::platform {
namespace {

struct IcnsElement {
  std::string_view type;  // four characters
  int side;
};

// PNG-bearing element types; ic10 is the 512-point icon at double density.
constexpr IcnsElement kElements[] = {{"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};

constexpr std::size_t kHeaderSize = 8;  // type + big-endian length, for the file and each element

void PutHeader(std::string_view type, std::size_t length, std::uint8_t* at) {
  for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(type[i]);
  for (int i = 0; i < 4; ++i) at[4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

bool WriteIcns(const PageBitmap& image, std::vector<std::uint8_t>& out) {
  out.resize(kHeaderSize);
  std::vector<std::uint8_t> png;
  for (const IcnsElement& element : kElements) {
    if (!EncodeSquareIconPng(image, element.side, png)) return false;
    const std::size_t start = out.size();
    out.resize(start + kHeaderSize);
    PutHeader(element.type, kHeaderSize + png.size(), out.data() + start);
    out.insert(out.end(), png.begin(), png.end());
  }
  // Lengths are 32-bit; four icons of at most 1024 pixels stay far below.
  if (out.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  PutHeader("icns", out.size(), out.data());
  return true;
}

}  // namespace

bool EncodeICNSImage(const PageBitmap& image, const ImageProperties&, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  try {
    return WriteIcns(image, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pictavel::platform
