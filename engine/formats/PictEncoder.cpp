#include "formats/PictEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "formats/io/BitmapRows.h"
#include "formats/io/ByteSink.h"
#include "formats/EncoderProperties.h"
#include "formats/io/PageRows.h"
#include "formats/io/RunLength.h"
#include "formats/io/SectionedBytes.h"

namespace pictavel::platform {
namespace {

constexpr int kLargestSide = 32767;
constexpr std::size_t kLeadingSpace = 512;
constexpr double kScreenDpi = 72.0;
constexpr int kWidestStrip = 4095;  // rowBytes of 32-bit pixels must stay below 0x4000

constexpr unsigned kVersionOp = 0x0011;
constexpr unsigned kVersion2 = 0x02FF;
constexpr unsigned kHeaderOp = 0x0C00;
constexpr unsigned kExtendedHeader = 0xFFFE;  // -2
constexpr unsigned kClipOp = 0x0001;
constexpr unsigned kDirectBitsRectOp = 0x009A;
constexpr unsigned kEndOp = 0x00FF;
constexpr unsigned kPixMapFlag = 0x8000;
constexpr unsigned kPackByComponent = 4;
constexpr unsigned kRgbDirect = 16;
constexpr unsigned kSourceCopy = 0;

struct Rect {
  int top, left, bottom, right;
};

void PutRect(ByteSink& sink, const Rect& rect) {
  sink.U16BE(static_cast<unsigned>(rect.top));
  sink.U16BE(static_cast<unsigned>(rect.left));
  sink.U16BE(static_cast<unsigned>(rect.bottom));
  sink.U16BE(static_cast<unsigned>(rect.right));
}

std::uint32_t Fixed16(double dpi) { return static_cast<std::uint32_t>(std::lround(dpi * 65536.0)); }

// The page measured at 72 dots per inch, at least one point each way.
int ScreenLength(int pixels, double dpi) {
  return static_cast<int>(std::clamp(std::lround(pixels * kScreenDpi / dpi), 1L, static_cast<long>(kLargestSide)));
}

struct PictLayout {
  int width;
  int height;
  double dpiX;
  double dpiY;
};

void WriteHeader(ByteSink& sink, const PictLayout& layout) {
  const Rect pixels{0, 0, layout.height, layout.width};
  sink.Zeros(kLeadingSpace);
  sink.U16BE(0);  // picture size, filled in at the end
  PutRect(sink, {0, 0, ScreenLength(layout.height, layout.dpiY), ScreenLength(layout.width, layout.dpiX)});
  sink.U16BE(kVersionOp);
  sink.U16BE(kVersion2);
  sink.U16BE(kHeaderOp);
  sink.U16BE(kExtendedHeader);
  sink.U16BE(0);  // reserved
  sink.U32BE(Fixed16(layout.dpiX));
  sink.U32BE(Fixed16(layout.dpiY));
  PutRect(sink, pixels);  // the picture's own coordinates: one unit per pixel
  sink.U32BE(0);          // reserved
  sink.U16BE(kClipOp);
  sink.U16BE(10);  // region size: a plain rectangle
  PutRect(sink, pixels);
}

void WritePixMap(ByteSink& sink, const PictLayout& layout, const Rect& bounds, unsigned rowBytes) {
  sink.U32BE(0x000000FF);  // base address, unused in a picture
  sink.U16BE(kPixMapFlag | rowBytes);
  PutRect(sink, bounds);
  sink.U16BE(0);  // pixmap version
  sink.U16BE(kPackByComponent);
  sink.U32BE(0);  // packed size
  sink.U32BE(Fixed16(layout.dpiX));
  sink.U32BE(Fixed16(layout.dpiY));
  sink.U16BE(kRgbDirect);
  sink.U16BE(32);  // bits per pixel
  sink.U16BE(3);   // components
  sink.U16BE(8);   // bits per component
  sink.U32BE(0);   // plane bytes
  sink.U32BE(0);   // colour table
  sink.U32BE(0);   // reserved
}

void WriteStripHeader(ByteSink& sink, const PictLayout& layout, int left, int width) {
  const Rect bounds{0, left, layout.height, left + width};
  sink.U16BE(kDirectBitsRectOp);
  WritePixMap(sink, layout, bounds, 4u * static_cast<unsigned>(width));
  PutRect(sink, bounds);  // source
  PutRect(sink, bounds);  // destination
  sink.U16BE(kSourceCopy);
}

// One row of a strip: R G B pixels.
void WriteStripRow(ByteSink& sink, const std::uint8_t* rgb, std::size_t count, std::vector<std::uint8_t>& planes,
                   std::vector<std::uint8_t>& packed) {
  const std::size_t rowBytes = 4 * count;
  if (rowBytes < 8) {
    // Rows this short are stored unpacked, as x R G B pixels.
    for (std::size_t x = 0; x < count; ++x, rgb += 3) {
      sink.U8(0);
      sink.Bytes(rgb, 3);
    }
    return;
  }
  planes.resize(3 * count);
  for (std::size_t x = 0; x < count; ++x, rgb += 3) {
    planes[x] = rgb[0];
    planes[count + x] = rgb[1];
    planes[2 * count + x] = rgb[2];
  }
  packed.clear();
  AppendPackBits(planes.data(), planes.size(), packed);
  if (rowBytes > 250) {
    sink.U16BE(static_cast<unsigned>(packed.size()));
  } else {
    sink.U8(static_cast<unsigned>(packed.size()));
  }
  sink.Bytes(packed);
}

// Each strip of columns is one DirectBitsRect holding all its rows, and the
// strips follow one another: the first goes straight into the file, the
// others wait in scratch space until the last row. Every strip starts on an
// even offset, so each can pad its own end to keep the next opcode even.
class PictSink final : public RowSink {
 public:
  PictSink(const PictLayout& layout, ByteOutput& output)
      : layout_(layout), strips_((layout.width + kWidestStrip - 1) / kWidestStrip), output_(output),
        sections_(output, strips_) {}

  bool Start() {
    if (!sections_.Ready()) return false;
    WriteHeader(sections_.Sink(0), layout_);
    for (int strip = 0; strip < strips_; ++strip) WriteStripHeader(sections_.Sink(strip), layout_, Left(strip), Width(strip));
    return true;
  }

  bool Rows(const PageBitmap& band) override {
    if (band.width != layout_.width || next_ + band.height > layout_.height) return false;
    PageRows rows(band, AlphaRows::Drop, ColourRows::Rgb);
    for (int y = 0; y < band.height; ++y, ++next_) {
      for (int strip = 0; strip < strips_; ++strip) {
        const int width = Width(strip);
        WriteStripRow(sections_.Sink(strip), rows.Row(y, Left(strip), width), static_cast<std::size_t>(width),
                      planes_, packed_);
        if (!sections_.Section(strip).FlushWhenFull()) return false;
      }
    }
    return true;
  }

  bool Finish() override {
    if (next_ != layout_.height) return false;
    for (int strip = 0; strip < strips_; ++strip) {
      if (sections_.Section(strip).Offset() % 2 != 0) sections_.Sink(strip).U8(0);  // opcodes start on even offsets
    }
    for (int strip = 1; strip < strips_; ++strip) {
      if (!sections_.AppendSection(strip)) return false;
    }
    StreamedBytes& bytes = sections_.Section(0);
    bytes.Sink().U16BE(kEndOp);
    // Only the low 16 bits survive: pictures have outgrown the field since
    // version 2, and readers go by the end opcode.
    const std::uint64_t size = bytes.Offset() - kLeadingSpace;
    if (!bytes.Flush()) return false;
    const std::uint8_t field[2] = {static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    return output_.WriteAt(kLeadingSpace, field, sizeof field);
  }

 private:
  static int Left(int strip) { return strip * kWidestStrip; }
  int Width(int strip) const { return std::min(kWidestStrip, layout_.width - Left(strip)); }

  PictLayout layout_;
  int strips_;
  ByteOutput& output_;
  SectionedBytes sections_;
  std::vector<std::uint8_t> planes_;
  std::vector<std::uint8_t> packed_;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<RowSink> CreatePICTRowSink(const PageShape& shape, const ImageProperties& properties,
                                           ByteOutput& output) {
  if (shape.width > kLargestSide || shape.height > kLargestSide) return nullptr;
  PictLayout layout{shape.width, shape.height, kScreenDpi, kScreenDpi};
  if (const auto dpi = GivenResolution(properties)) {
    layout.dpiX = dpi->x;
    layout.dpiY = dpi->y;
  }
  if (layout.dpiX >= 32768.0 || layout.dpiY >= 32768.0) return nullptr;  // beyond a 16.16 fixed number
  auto sink = std::make_unique<PictSink>(layout, output);
  if (!sink->Start()) return nullptr;
  return sink;
}

}  // namespace pictavel::platform
