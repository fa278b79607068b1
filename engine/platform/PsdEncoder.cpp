/*
 * Turns a page bitmap into a flat, single-image PSD held in memory. The entry point checks the
 * bitmap and its size, then one pass over the page splits each interleaved row into channel planes
 * and packs each plane into its channel's own buffer. Only after that pass are the header, the
 * resolution resource, the table of packed row lengths and the channel data written, because the
 * table precedes the data it describes.
 */
#include "PsdEncoder.h"

#include <cmath>
#include <cstddef>

#include "BitmapRows.h"
#include "ByteSink.h"
#include "EncoderProperties.h"
#include "PageRows.h"
#include "RunLength.h"

namespace pictavel::platform {
namespace {

constexpr int kLargestSide = 30000;
constexpr unsigned kResolutionInfoId = 0x03ED;
constexpr unsigned kPackBitsCompression = 1;
constexpr unsigned kPixelsPerInch = 1;  // hResUnit / vResUnit
constexpr unsigned kInches = 1;         // widthUnit / heightUnit
constexpr double kLargestFixed = 32767.0;

unsigned ModeOf(ColorSpaceModel model) {
  switch (model) {
    case ColorSpaceModel::Gray:
      return 1;
    case ColorSpaceModel::CMYK:
      return 4;
    case ColorSpaceModel::RGB:
      break;
  }
  return 3;
}

// Resolution as 16.16 fixed point: 300 dpi becomes 300 * 65536 = 19660800 (0x012C0000). Capping at
// 32767 keeps the product below 2^31, so it fits a signed 32-bit value.
std::uint32_t Fixed16(float dpi) {
  return static_cast<std::uint32_t>(std::lround(std::fmin(dpi, kLargestFixed) * 65536.0));
}

void WriteResources(ByteSink& sink, const ImageProperties& properties) {
  const auto dpi = GivenResolution(properties);
  // The section's length field is required even when the section is empty, so a lone zero is
  // written.
  if (!dpi) {
    sink.U32BE(0);
    return;
  }
  constexpr std::uint32_t kInfoSize = 16;
  // Counts what follows this field: signature, id, name and size field (12 bytes) plus the 16
  // bytes of data, 28 in all. It must change along with the writes below.
  sink.U32BE(4 + 2 + 2 + 4 + kInfoSize);
  sink.Text("8BIM");
  sink.U16BE(kResolutionInfoId);
  sink.U16BE(0);  // empty name, padded to an even length
  sink.U32BE(kInfoSize);
  sink.U32BE(Fixed16(dpi->x));
  sink.U16BE(kPixelsPerInch);
  sink.U16BE(kInches);
  sink.U32BE(Fixed16(dpi->y));
  sink.U16BE(kPixelsPerInch);
  sink.U16BE(kInches);
}

bool WritePsd(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  const bool alpha = NeedsAlphaChannel(image);
  PageRows rows(image, alpha ? AlphaRows::MattedOnWhite : AlphaRows::Drop, ColourRows::AsStored);
  const int channels = rows.Channels();
  // PSD stores CMYK with 0 as full ink, so stored ink 255 is written as 0 and ink 0 as 255.
  const bool inverted = image.model == ColorSpaceModel::CMYK;
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);

  // The rows of each channel follow one another, but the page is read once:
  // every channel collects its packed rows on the side.
  std::vector<std::vector<std::uint8_t>> packed(channels);
  std::vector<std::uint16_t> packedLengths(channels * height);
  std::vector<std::uint8_t> plane(width);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = rows.Row(y);
    for (int c = 0; c < channels; ++c) {
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t value = row[x * channels + c];
        plane[x] = inverted ? static_cast<std::uint8_t>(255 - value) : value;
      }
      const std::size_t before = packed[c].size();
      AppendPackBits(plane.data(), width, packed[c]);
      // Grouped by channel, then row, as the file wants it: with height 100, row 5 of channel 1 is
      // entry 105. Sixteen bits are enough, since even two packed bytes per pixel at the 30000
      // limit make 60000.
      packedLengths[c * height + y] = static_cast<std::uint16_t>(packed[c].size() - before);
    }
  }

  ByteSink sink(out);
  sink.Text("8BPS");
  sink.U16BE(1);
  sink.Zeros(6);
  sink.U16BE(static_cast<unsigned>(channels));
  sink.U32BE(static_cast<std::uint32_t>(height));
  sink.U32BE(static_cast<std::uint32_t>(width));
  sink.U16BE(8);
  sink.U16BE(ModeOf(image.model));
  sink.U32BE(0);  // no colour mode data
  WriteResources(sink, properties);
  sink.U32BE(0);  // no layers, no masks
  sink.U16BE(kPackBitsCompression);
  for (std::uint16_t length : packedLengths) sink.U16BE(length);
  for (const auto& channel : packed) sink.Bytes(channel);
  return true;
}

}  // namespace

bool EncodePhotoshopImage(const PageBitmap& image, const ImageProperties& properties,
                          std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image) || image.width > kLargestSide || image.height > kLargestSide) return false;
  return WriteGuarded(out, [&] { return WritePsd(image, properties, out); });
}

}  // namespace pictavel::platform
