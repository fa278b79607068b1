/*
 * Writes a page as an uncompressed BMP, with 8-bit palette indices for a gray page and 24-bit
 * colour otherwise. The headers and palette are appended through the sink first; then the buffer
 * grows to its final size and the rows are placed by offset, the last row of the page first. All
 * sizes are worked out beforehand in 64 bits, so a file too large for the format is refused before
 * anything is written.
 */
#include "BmpEncoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "BitmapRows.h"
#include "ByteSink.h"
#include "EncoderProperties.h"
#include "PageRows.h"

namespace pictavel::platform {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr unsigned kPaletteEntries = 256;
constexpr double kMetresPerInch = 0.0254;
constexpr double kLargestPixelsPerMetre = INT32_MAX;

// 72 dpi gives 72 / 0.0254 = 2834.6, rounded to 2835. The cap keeps the result within the header's
// signed 32-bit field.
std::uint32_t PixelsPerMetre(float dpi) {
  return static_cast<std::uint32_t>(std::lround(std::fmin(dpi / kMetresPerInch, kLargestPixelsPerMetre)));
}

bool WriteBmp(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  const bool gray = image.model == ColorSpaceModel::Gray;
  const std::uint64_t width = static_cast<std::uint64_t>(image.width);
  const std::uint64_t height = static_cast<std::uint64_t>(image.height);
  // Five RGB pixels take 15 bytes and a stride of 16; five gray ones take a stride of 8.
  const std::uint64_t stride = ((gray ? width : 3 * width) + 3) / 4 * 4;  // rows end on 4-byte boundaries
  // Pixels start at 54 for colour, and at 54 + 1024 = 1078 for gray.
  const std::uint64_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + (gray ? 4 * kPaletteEntries : 0);
  const std::uint64_t fileSize = pixelOffset + stride * height;
  // The header stores the file size in 32 bits.
  if (fileSize > UINT32_MAX) return false;

  std::uint32_t pixelsPerMetreX = 0;  // 0: not given
  std::uint32_t pixelsPerMetreY = 0;
  if (const auto dpi = GivenResolution(properties)) {
    pixelsPerMetreX = PixelsPerMetre(dpi->x);
    pixelsPerMetreY = PixelsPerMetre(dpi->y);
  }

  ByteSink sink(out);
  out.reserve(fileSize);
  sink.Text("BM");
  sink.U32LE(static_cast<std::uint32_t>(fileSize));
  sink.U32LE(0);  // reserved
  sink.U32LE(static_cast<std::uint32_t>(pixelOffset));
  sink.U32LE(kInfoHeaderSize);
  sink.U32LE(static_cast<std::uint32_t>(width));
  sink.U32LE(static_cast<std::uint32_t>(height));  // positive: bottom-up rows
  sink.U16LE(1);                                   // planes
  sink.U16LE(gray ? 8 : 24);
  sink.U32LE(0);  // BI_RGB, uncompressed
  sink.U32LE(static_cast<std::uint32_t>(stride * height));
  sink.U32LE(pixelsPerMetreX);
  sink.U32LE(pixelsPerMetreY);
  sink.U32LE(gray ? kPaletteEntries : 0);
  sink.U32LE(0);  // all colours important
  // Entry n is gray level n, so the page's samples serve as palette indices unchanged.
  if (gray) {
    for (unsigned level = 0; level < kPaletteEntries; ++level) {
      sink.U8(level);  // blue, green, red, reserved
      sink.U8(level);
      sink.U8(level);
      sink.U8(0);
    }
  }

  out.resize(fileSize);  // padding bytes stay zero
  PageRows rows(image, AlphaRows::Drop, ColourRows::GrayOrRgb);
  for (int y = 0; y < image.height; ++y) {
    // With a height of 3, page row 0 lands two strides in and row 2 at the pixel offset.
    std::uint8_t* target = out.data() + pixelOffset + (height - 1 - static_cast<std::uint64_t>(y)) * stride;
    const std::uint8_t* row = rows.Row(y);
    if (gray) {
      std::memcpy(target, row, image.width);
    } else {
      // BMP stores each pixel as blue, green, red.
      SwapRedAndBlue(row, target, image.width, 3);
    }
  }
  return true;
}

}  // namespace

bool EncodeBMPImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  return WriteGuarded(out, [&] { return WriteBmp(image, properties, out); });
}

}  // namespace pictavel::platform
