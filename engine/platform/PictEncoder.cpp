#include "PictEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "BitmapRows.h"
#include "ByteSink.h"
#include "EncoderProperties.h"
#include "PageRows.h"
#include "RunLength.h"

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

// One DirectBitsRect of the columns [left, left + width).
void WriteStrip(ByteSink& sink, const PictLayout& layout, PageRows& rows, int left, int width) {
  const unsigned rowBytes = 4u * static_cast<unsigned>(width);
  const Rect bounds{0, left, layout.height, left + width};
  sink.U16BE(kDirectBitsRectOp);
  WritePixMap(sink, layout, bounds, rowBytes);
  PutRect(sink, bounds);  // source
  PutRect(sink, bounds);  // destination
  sink.U16BE(kSourceCopy);

  const std::size_t count = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> planes(3 * count);
  std::vector<std::uint8_t> packed;
  packed.reserve(MaxPackBitsLength(planes.size()));
  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* rgb = rows.Row(y, left, width);
    if (rowBytes < 8) {
      // Rows this short are stored unpacked, as x R G B pixels.
      for (std::size_t x = 0; x < count; ++x, rgb += 3) {
        sink.U8(0);
        sink.Bytes(rgb, 3);
      }
      continue;
    }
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
  if (sink.Size() % 2 != 0) sink.U8(0);  // opcodes start on even offsets
}

bool WritePict(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  PictLayout layout{image.width, image.height, kScreenDpi, kScreenDpi};
  if (const auto dpi = GivenResolution(properties)) {
    layout.dpiX = dpi->x;
    layout.dpiY = dpi->y;
  }
  if (layout.dpiX >= 32768.0 || layout.dpiY >= 32768.0) return false;  // beyond a 16.16 fixed number

  ByteSink sink(out);
  WriteHeader(sink, layout);
  PageRows rows(image, AlphaRows::Drop, ColourRows::Rgb);
  for (int left = 0; left < layout.width; left += kWidestStrip) {
    WriteStrip(sink, layout, rows, left, std::min(kWidestStrip, layout.width - left));
  }
  sink.U16BE(kEndOp);
  // Only the low 16 bits survive: pictures have outgrown the field since
  // version 2, and readers go by the end opcode.
  sink.PatchU16BE(kLeadingSpace, static_cast<unsigned>((sink.Size() - kLeadingSpace) & 0xFFFF));
  return true;
}

}  // namespace

bool EncodePICTImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image) || image.width > kLargestSide || image.height > kLargestSide) return false;
  return WriteGuarded(out, [&] { return WritePict(image, properties, out); });
}

}  // namespace pictavel::platform
