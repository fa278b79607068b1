/*
 * Writes a page as an uncompressed BMP whose complete layout is computed before the first byte.
 * The layout gives the row stride, the start of the pixels and the file size; the headers are
 * appended first, then each arriving row goes to its computed offset. Finishing succeeds only when
 * every row has come and the output has exactly the planned size.
 */
#include "formats/BmpEncoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "formats/io/BitmapRows.h"
#include "formats/io/ByteSink.h"
#include "formats/EncoderProperties.h"
#include "formats/io/PageRows.h"

namespace pictavel::platform {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr unsigned kPaletteEntries = 256;
constexpr double kMetresPerInch = 0.0254;
constexpr double kLargestPixelsPerMetre = INT32_MAX;

// 300 dpi gives 300 / 0.0254 = 11811.02, stored as 11811. The cap comes before rounding, so a huge
// dpi still fits a 32-bit signed value.
std::uint32_t PixelsPerMetre(float dpi) {
  return static_cast<std::uint32_t>(std::lround(std::fmin(dpi / kMetresPerInch, kLargestPixelsPerMetre)));
}

struct BmpLayout {
  bool gray;
  std::uint64_t stride;  // rows end on 4-byte boundaries
  std::uint64_t pixelOffset;
  std::uint64_t fileSize;
};

// An RGB page 5 wide and 10 high has 15 bytes of colour per row, rounded up to a stride of 16;
// pixels start at 14 + 40 = 54 and the file is 54 + 160 = 214 bytes. Gray adds 1024 bytes of
// palette, so its pixels start at 1078. The sums are 64-bit so that an oversized page shows its
// true size instead of wrapping.
BmpLayout LayoutOf(const PageShape& shape) {
  BmpLayout layout{};
  layout.gray = shape.model == ColorSpaceModel::Gray;
  const std::uint64_t width = static_cast<std::uint64_t>(shape.width);
  layout.stride = ((layout.gray ? width : 3 * width) + 3) / 4 * 4;
  layout.pixelOffset = kFileHeaderSize + kInfoHeaderSize + (layout.gray ? 4 * kPaletteEntries : 0);
  layout.fileSize = layout.pixelOffset + layout.stride * static_cast<std::uint64_t>(shape.height);
  return layout;
}

// The narrowing to 32 bits loses nothing, because CreateBMPRowSink turns away larger files before
// this runs. The fields must keep this order and width, as readers find them by position.
std::vector<std::uint8_t> Headers(const PageShape& shape, const BmpLayout& layout, const ImageProperties& properties) {
  std::uint32_t pixelsPerMetreX = 0;  // 0: not given
  std::uint32_t pixelsPerMetreY = 0;
  if (const auto dpi = GivenResolution(properties)) {
    pixelsPerMetreX = PixelsPerMetre(dpi->x);
    pixelsPerMetreY = PixelsPerMetre(dpi->y);
  }
  std::vector<std::uint8_t> out;
  ByteSink sink(out);
  sink.Text("BM");
  sink.U32LE(static_cast<std::uint32_t>(layout.fileSize));
  sink.U32LE(0);  // reserved
  sink.U32LE(static_cast<std::uint32_t>(layout.pixelOffset));
  sink.U32LE(kInfoHeaderSize);
  sink.U32LE(static_cast<std::uint32_t>(shape.width));
  sink.U32LE(static_cast<std::uint32_t>(shape.height));  // positive: bottom-up rows
  sink.U16LE(1);                                         // planes
  sink.U16LE(layout.gray ? 8 : 24);
  sink.U32LE(0);  // BI_RGB, uncompressed
  sink.U32LE(static_cast<std::uint32_t>(layout.stride * static_cast<std::uint64_t>(shape.height)));
  sink.U32LE(pixelsPerMetreX);
  sink.U32LE(pixelsPerMetreY);
  sink.U32LE(layout.gray ? kPaletteEntries : 0);
  sink.U32LE(0);  // all colours important
  if (layout.gray) {
    for (unsigned level = 0; level < kPaletteEntries; ++level) {
      sink.U8(level);  // blue, green, red, reserved
      sink.U8(level);
      sink.U8(level);
      sink.U8(0);
    }
  }
  return out;
}

// The rows run from the bottom up, but every row's place in the file is
// known from the start: each is written where it belongs as it arrives.
class BmpSink final : public RowSink {
 public:
  BmpSink(const PageShape& shape, const BmpLayout& layout, ByteOutput& output)
      : shape_(shape), layout_(layout), output_(output), row_(layout.stride, 0) {}

  bool Start(const ImageProperties& properties) {
    const std::vector<std::uint8_t> headers = Headers(shape_, layout_, properties);
    return output_.Append(headers.data(), headers.size());
  }

  bool Rows(const PageBitmap& band) override {
    // A band of another width, or one reaching past the last row, is refused before any of it is
    // written.
    if (band.width != shape_.width || next_ + band.height > shape_.height) return false;
    PageRows rows(band, AlphaRows::Drop, ColourRows::GrayOrRgb);
    for (int y = 0; y < band.height; ++y, ++next_) {
      const std::uint8_t* row = rows.Row(y);
      if (layout_.gray) {
        // The palette maps each level to itself, so a gray sample serves directly as its index.
        std::memcpy(row_.data(), row, band.width);
      } else {
        // BMP stores blue first.
        SwapRedAndBlue(row, row_.data(), band.width, 3);
      }
      // In the 5 by 10 RGB example the first row lands at 54 + 9 * 16 = 198 and ends at 214, the
      // end of the file; the last row lands at 54.
      const std::uint64_t offset =
          layout_.pixelOffset + static_cast<std::uint64_t>(shape_.height - 1 - next_) * layout_.stride;
      if (!output_.WriteAt(offset, row_.data(), row_.size())) return false;
    }
    return true;
  }

  bool Finish() override { return next_ == shape_.height && output_.Size() == layout_.fileSize; }

 private:
  PageShape shape_;
  BmpLayout layout_;
  ByteOutput& output_;
  std::vector<std::uint8_t> row_;  // padding bytes stay zero
  int next_ = 0;
};

}  // namespace

std::unique_ptr<RowSink> CreateBMPRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output) {
  const BmpLayout layout = LayoutOf(shape);
  if (layout.fileSize > UINT32_MAX) return nullptr;
  output.Reserve(layout.fileSize);
  auto sink = std::make_unique<BmpSink>(shape, layout, output);
  if (!sink->Start(properties)) return nullptr;
  return sink;
}

}  // namespace pictavel::platform
