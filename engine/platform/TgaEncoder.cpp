#include "TgaEncoder.h"

#include <cstddef>
#include <cstdint>

#include "BitmapRows.h"
#include "ByteSink.h"
#include "PageRows.h"
#include "RunLength.h"

namespace pictavel::platform {
namespace {

constexpr int kLargestSide = 65535;
constexpr unsigned kRunLengthTrueColour = 10;
constexpr unsigned kRunLengthGray = 11;
constexpr unsigned kTopLeftOrigin = 0x20;  // image descriptor bit 5
constexpr std::size_t kLongestPacket = 128;
constexpr std::uint16_t kExtensionSize = 495;
constexpr unsigned kNoAlpha = 0;        // extension area attributes type
constexpr unsigned kStraightAlpha = 3;  // "useful alpha channel data"

// Packets never cross rows, as TGA 2.0 asks. A run of two pixels already
// saves bytes once a pixel is three or four bytes wide.
template <std::size_t PixelSize>
void AppendRow(const std::uint8_t* pixels, std::size_t count, ByteSink& sink) {
  constexpr std::size_t shortestRun = PixelSize == 1 ? 3 : 2;
  SplitRuns<PixelSize>(pixels, count, kLongestPacket, shortestRun,
                       [&](bool isRun, const std::uint8_t* first, std::size_t n) {
                         sink.U8(static_cast<unsigned>(n - 1) | (isRun ? 0x80u : 0u));
                         sink.Bytes(first, isRun ? PixelSize : n * PixelSize);
                       });
}

// False when the extension area starts beyond what its 32-bit offset reaches.
bool WriteFooter(ByteSink& sink, bool alpha) {
  const std::size_t extensionOffset = sink.Size();
  if (extensionOffset > UINT32_MAX) return false;
  sink.U16LE(kExtensionSize);
  sink.Zeros(kExtensionSize - 3);  // names, dates, job, software, key colour, aspect, gamma, offsets
  sink.U8(alpha ? kStraightAlpha : kNoAlpha);
  sink.U32LE(static_cast<std::uint32_t>(extensionOffset));
  sink.U32LE(0);  // no developer directory
  sink.Text("TRUEVISION-XFILE.");
  sink.U8(0);
  return true;
}

bool WriteTga(const PageBitmap& image, std::vector<std::uint8_t>& out) {
  const bool alpha = NeedsAlphaChannel(image);
  PageRows rows(image, alpha ? AlphaRows::Straight : AlphaRows::Drop, ColourRows::GrayOrRgb);
  const int channels = rows.Channels();
  const std::size_t width = static_cast<std::size_t>(image.width);

  ByteSink sink(out);
  sink.U8(0);  // no image ID
  sink.U8(0);  // no colour map
  sink.U8(channels == 1 ? kRunLengthGray : kRunLengthTrueColour);
  sink.Zeros(5);  // colour map specification
  sink.U16LE(0);  // x origin
  sink.U16LE(0);  // y origin
  sink.U16LE(static_cast<unsigned>(image.width));
  sink.U16LE(static_cast<unsigned>(image.height));
  sink.U8(static_cast<unsigned>(8 * channels));
  sink.U8(kTopLeftOrigin | (alpha ? 8u : 0u));

  std::vector<std::uint8_t> pixels(width * channels);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = rows.Row(y);
    switch (channels) {
      case 1:
        AppendRow<1>(row, width, sink);
        break;
      case 3:
        SwapRedAndBlue(row, pixels.data(), image.width, 3);
        AppendRow<3>(pixels.data(), width, sink);
        break;
      default:
        SwapRedAndBlue(row, pixels.data(), image.width, 4);
        AppendRow<4>(pixels.data(), width, sink);
        break;
    }
  }
  return WriteFooter(sink, alpha);
}

}  // namespace

bool EncodeTargaImage(const PageBitmap& image, const ImageProperties&, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image) || image.width > kLargestSide || image.height > kLargestSide) return false;
  return WriteGuarded(out, [&] { return WriteTga(image, out); });
}

}  // namespace pictavel::platform
