/*
 * Turns a page bitmap into C source text: two size defines and an array with one bit per pixel.
 * Each row passes through LumaRow, a threshold and PackInkBits before its bytes are written as
 * hex.
 */
#include "XbmEncoder.h"

#include <cstddef>
#include <string>

#include "BitmapRows.h"
#include "ByteSink.h"
#include "PageRows.h"

namespace pictavel::platform {
namespace {

constexpr std::uint8_t kHalfLuma = 128;
constexpr int kValuesPerLine = 12;

bool WriteXbm(const PageBitmap& image, std::vector<std::uint8_t>& out) {
  // Rows are padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2.
  const std::size_t bytesPerRow = (static_cast<std::size_t>(image.width) + 7) / 8;
  const std::size_t valueCount = bytesPerRow * static_cast<std::size_t>(image.height);
  ByteSink sink(out);
  // An estimate: a value takes six characters, but nine when it starts a line.
  out.reserve(128 + valueCount * 6);
  sink.Text(("#define page_width " + std::to_string(image.width) + "\n").c_str());
  sink.Text(("#define page_height " + std::to_string(image.height) + "\n").c_str());
  sink.Text("static unsigned char page_bits[] = {");

  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::uint8_t> luma(image.width);
  std::vector<std::uint8_t> bits(bytesPerRow);
  std::size_t written = 0;
  for (int y = 0; y < image.height; ++y) {
    LumaRow(image, y, luma.data());
    // The buffer now holds ink flags: 127 becomes 1, 128 becomes 0.
    for (std::uint8_t& value : luma) value = value < kHalfLuma ? 1 : 0;
    PackInkBits(luma.data(), image.width, BitOrder::LeastSignificantFirst, bits.data());
    for (std::uint8_t value : bits) {
      sink.Text(written % kValuesPerLine == 0 ? "\n   0x" : " 0x");
      sink.U8(static_cast<unsigned char>(kHex[value >> 4]));
      sink.U8(static_cast<unsigned char>(kHex[value & 15]));
      // Counts across rows, so only the image's last value has no comma.
      if (++written < valueCount) sink.U8(',');
    }
  }
  sink.Text("};\n");
  return true;
}

}  // namespace

bool EncodeXBitmapImage(const PageBitmap& image, const ImageProperties&, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  return WriteGuarded(out, [&] { return WriteXbm(image, out); });
}

}  // namespace pictavel::platform
