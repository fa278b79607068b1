#include "formats/TgaEncoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/io/BitmapRows.h"
#include "formats/io/ByteSink.h"
#include "formats/io/PageRows.h"
#include "formats/io/RunLength.h"
#include "formats/io/StreamedBytes.h"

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
bool WriteFooter(ByteSink& sink, std::uint64_t extensionOffset, bool alpha) {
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

// Rows go out as they come: the header holds nothing that depends on them.
class TgaSink final : public RowSink {
 public:
  TgaSink(const PageShape& shape, ByteOutput& output)
      : shape_(shape), alpha_(shape.model == ColorSpaceModel::RGB && !shape.knownOpaque),
        channels_(shape.model == ColorSpaceModel::Gray ? 1 : (alpha_ ? 4 : 3)), bytes_(output),
        pixels_(static_cast<std::size_t>(shape.width) * channels_) {
    ByteSink& sink = bytes_.Sink();
    sink.U8(0);  // no image ID
    sink.U8(0);  // no colour map
    sink.U8(channels_ == 1 ? kRunLengthGray : kRunLengthTrueColour);
    sink.Zeros(5);  // colour map specification
    sink.U16LE(0);  // x origin
    sink.U16LE(0);  // y origin
    sink.U16LE(static_cast<unsigned>(shape.width));
    sink.U16LE(static_cast<unsigned>(shape.height));
    sink.U8(static_cast<unsigned>(8 * channels_));
    sink.U8(kTopLeftOrigin | (alpha_ ? 8u : 0u));
  }

  bool Rows(const PageBitmap& band) override {
    if (band.width != shape_.width || next_ + band.height > shape_.height) return false;
    PageRows rows(band, alpha_ ? AlphaRows::Straight : AlphaRows::Drop, ColourRows::GrayOrRgb);
    const std::size_t width = static_cast<std::size_t>(band.width);
    ByteSink& sink = bytes_.Sink();
    for (int y = 0; y < band.height; ++y, ++next_) {
      const std::uint8_t* row = rows.Row(y);
      switch (channels_) {
        case 1:
          AppendRow<1>(row, width, sink);
          break;
        case 3:
          SwapRedAndBlue(row, pixels_.data(), band.width, 3);
          AppendRow<3>(pixels_.data(), width, sink);
          break;
        default:
          SwapRedAndBlue(row, pixels_.data(), band.width, 4);
          AppendRow<4>(pixels_.data(), width, sink);
          break;
      }
      if (!bytes_.FlushWhenFull()) return false;
    }
    return true;
  }

  bool Finish() override {
    return next_ == shape_.height && WriteFooter(bytes_.Sink(), bytes_.Offset(), alpha_) && bytes_.Flush();
  }

 private:
  PageShape shape_;
  bool alpha_;
  int channels_;
  StreamedBytes bytes_;
  std::vector<std::uint8_t> pixels_;
  int next_ = 0;
};

bool FitsTarga(const PageShape& shape) { return shape.width <= kLargestSide && shape.height <= kLargestSide; }

}  // namespace

std::unique_ptr<RowSink> CreateTargaRowSink(const PageShape& shape, const ImageProperties&, ByteOutput& output) {
  if (!FitsTarga(shape)) return nullptr;
  return std::make_unique<TgaSink>(shape, output);
}

}  // namespace pictavel::platform
