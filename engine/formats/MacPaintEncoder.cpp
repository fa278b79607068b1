/*
 * Shrinks or enlarges a page to fit one fixed sheet and appends that sheet to a byte vector as a
 * blank header and packed one-bit rows. The page goes through a scaled ARGB copy, then a sheet of
 * luma bytes, then a sheet of ink flags. The whole sheet is dithered before a row is written,
 * because the error of one pixel reaches two rows down.
 */
#include "formats/MacPaintEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "formats/io/BitmapRows.h"
#include "formats/io/ByteSink.h"
#include "formats/ImageScaling.h"
#include "formats/io/PageRows.h"
#include "formats/io/RunLength.h"

namespace pictavel::platform {
namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 720;
constexpr std::size_t kHeaderSize = 512;  // version 0: the default patterns

struct Placement {
  int left, top, width, height;
};

// The tighter side sets the scale, and the spare room is split evenly. A 1000 x 2000 page gets
// min(0.576, 0.36) = 0.36, so it becomes 360 x 720 at left 108, top 0. The lower clamp keeps a
// very thin page visible: 10000 x 5 would round to a height of 0.
Placement Fit(const PageBitmap& image) {
  const double scale = std::min(static_cast<double>(kWidth) / image.width, static_cast<double>(kHeight) / image.height);
  const int width = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, kWidth);
  const int height = std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, kHeight);
  return {(kWidth - width) / 2, (kHeight - height) / 2, width, height};
}

// The whole sheet as luma, white around the fitted page.
bool SheetLuma(const PageBitmap& image, std::vector<std::uint8_t>& sheet) {
  const Placement place = Fit(image);
  ArgbImage scaled;
  const std::size_t bytesPerRow = static_cast<std::size_t>(place.width) * 4;
  scaled.pixels.resize(bytesPerRow * place.height);
  scaled.bitmap = PageBitmap{scaled.pixels.data(), place.width, place.height, bytesPerRow, ColorSpaceModel::RGB};
  if (!ScaleBitmap(image, scaled.bitmap)) return false;
  sheet.assign(static_cast<std::size_t>(kWidth) * kHeight, 255);
  for (int y = 0; y < place.height; ++y) {
    LumaRow(scaled.bitmap, y, &sheet[static_cast<std::size_t>(place.top + y) * kWidth + place.left]);
  }
  return true;
}

// Atkinson's error diffusion: six neighbours get an eighth of the error
// each, and the remaining quarter is dropped.
std::vector<std::uint8_t> Dither(const std::vector<std::uint8_t>& sheet) {
  // Held as int because collected errors can push a level below 0 or above 255.
  std::vector<int> level(sheet.begin(), sheet.end());
  std::vector<std::uint8_t> ink(sheet.size());
  auto spread = [&](int x, int y, int share) {
    // Shares that fall off the sheet are lost. No check for a negative y is needed, as errors only
    // move down or sideways.
    if (x >= 0 && x < kWidth && y < kHeight) level[static_cast<std::size_t>(y) * kWidth + x] += share;
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * kWidth + x;
      const bool black = level[at] < 128;
      ink[at] = black ? 1 : 0;
      // A level of 100 turns black and hands on 100 / 8 = 12; a level of 200 turns white and hands
      // on -55 / 8 = -6. Errors smaller than 8 give 0 and spread nothing.
      const int share = (level[at] - (black ? 0 : 255)) / 8;
      if (share == 0) continue;
      spread(x + 1, y, share);
      spread(x + 2, y, share);
      spread(x - 1, y + 1, share);
      spread(x, y + 1, share);
      spread(x + 1, y + 1, share);
      spread(x, y + 2, share);
    }
  }
  return ink;
}

bool WriteMacPaint(const PageBitmap& image, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> sheet;
  if (!SheetLuma(image, sheet)) return false;
  const std::vector<std::uint8_t> ink = Dither(sheet);
  ByteSink sink(out);
  sink.Zeros(kHeaderSize);
  std::vector<std::uint8_t> bits(kWidth / 8);
  for (int y = 0; y < kHeight; ++y) {
    // Each row is packed on its own, 576 pixels into 72 bytes, so no run crosses from one row into
    // the next.
    PackInkBits(&ink[static_cast<std::size_t>(y) * kWidth], kWidth, BitOrder::MostSignificantFirst, bits.data());
    AppendPackBits(bits.data(), bits.size(), out);
  }
  return true;
}

}  // namespace

bool EncodeMacPaintImage(const PageBitmap& image, const ImageProperties&, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  return WriteGuarded(out, [&] { return WriteMacPaint(image, out); });
}

}  // namespace pictavel::platform
