/*
 * Converts a page bitmap to linear light and writes it as a ZIP-compressed OpenEXR file of
 * half-float channels in memory. One Layout decides the channels for the header, the pixel
 * conversion and the frame buffer, so the three must agree on its order. WritePixels converts and
 * hands over up to 16 rows at a time, and MemoryOStream collects the bytes. The result is judged
 * after the file object is destroyed, because closing it still writes to the stream.
 */
#include "OpenExrEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>
#include <half.h>

#include "BitmapRows.h"
#include "EncoderProperties.h"
#include "PageRows.h"

namespace pictavel::platform {
namespace {

// ZIP compression packs 16 rows into a block: hand them over together.
constexpr int kRowsPerChunk = 16;

// 8-bit sRGB value -> linear light, computed once.
const std::array<float, 256>& LinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double v = static_cast<double>(i) / 255.0;
      // The sRGB decoding curve: a straight line near black, a power above it. Value 10 (0.039)
      // takes the line and gives about 0.0030, 11 (0.043) takes the power, and 255 gives 1.0.
      values[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return values;
  }();
  return table;
}

struct Layout {
  std::vector<const char*> channels;  // in the order of a pixel in the chunk buffer
  bool alpha;
};

// The channel count here must equal the number of values ConvertRow emits per pixel: one for gray,
// three for CMYK or RGB without alpha, four with alpha. Otherwise the pixels in the chunk would
// drift out of step.
Layout LayoutFor(const PageBitmap& image) {
  if (image.model == ColorSpaceModel::Gray) return {{"Y"}, false};
  if (NeedsAlphaChannel(image)) return {{"R", "G", "B", "A"}, true};
  return {{"R", "G", "B"}, false};
}

// One bitmap row as half-float pixels of the layout.
void ConvertRow(const PageBitmap& image, const Layout& layout, int row, half* out) {
  const std::array<float, 256>& linear = LinearTable();
  const std::uint8_t* in = BitmapRow(image, row);
  for (int x = 0; x < image.width; ++x) {
    switch (image.model) {
      case ColorSpaceModel::Gray:
        *out++ = half(linear[in[x]]);
        break;
      case ColorSpaceModel::CMYK: {
        std::uint8_t rgb[3];
        CmykToRgb(in + 4 * static_cast<std::size_t>(x), rgb, 1);
        for (const std::uint8_t v : rgb) *out++ = half(linear[v]);
        break;
      }
      case ColorSpaceModel::RGB: {
        // RGB pixels lie in memory as A R G B, so the colours are bytes 1 to 3.
        const std::uint8_t* p = in + 4 * static_cast<std::size_t>(x);
        const std::uint8_t a = p[0];
        if (!layout.alpha) {
          for (int c = 1; c <= 3; ++c) *out++ = half(linear[p[c]]);
          break;
        }
        // The bitmap premultiplies the encoded colour; OpenEXR premultiplies
        // linear light, so the colour is linearised on its own first.
        const float coverage = static_cast<float>(a) / 255.0f;
        // With alpha 128, a stored 64 is about 128 once unpremultiplied, which is 0.22 in linear
        // light and 0.11 after coverage. Linearising the stored 64 directly would give 0.05, too
        // dark.
        for (int c = 1; c <= 3; ++c) *out++ = half(linear[Unpremultiply(p[c], a)] * coverage);
        *out++ = half(coverage);
        break;
      }
    }
  }
}

// Writes into a byte vector; a failed allocation is remembered, because
// OpenEXR swallows exceptions thrown while the file is closed.
class MemoryOStream : public Imf::OStream {
 public:
  explicit MemoryOStream(std::vector<std::uint8_t>& bytes) : Imf::OStream("page.exr"), bytes_(bytes) {}

  void write(const char c[], int n) override {
    if (n <= 0) return;
    const std::uint64_t end = position_ + static_cast<std::uint64_t>(n);
    try {
      // Grows but does not shrink: OpenEXR seeks back to fill in its line offsets, and the bytes
      // after them must survive.
      if (end > bytes_.size()) bytes_.resize(end);
    } catch (...) {
      failed_ = true;
      throw;
    }
    std::memcpy(bytes_.data() + position_, c, static_cast<std::size_t>(n));
    position_ = end;
  }
  std::uint64_t tellp() override { return position_; }
  // Moves the position without touching the vector. If it lies past the end, the next write fills
  // the gap with zeros.
  void seekp(std::uint64_t position) override { position_ = position; }
  bool failed() const { return failed_; }

 private:
  // Borrowed from the caller, so the vector must outlive the stream.
  std::vector<std::uint8_t>& bytes_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

Imf::Header HeaderFor(const PageBitmap& image, const Layout& layout, const ImageProperties& properties) {
  Imf::Header header(image.width, image.height);
  header.compression() = Imf::ZIP_COMPRESSION;
  for (const char* name : layout.channels) header.channels().insert(name, Imf::Channel(Imf::HALF));
  Imf::addChromaticities(header, Imf::Chromaticities());  // Rec. 709 primaries, D65: those of sRGB
  if (const auto dpi = GivenResolution(properties)) {
    Imf::addXDensity(header, dpi->x);
    // OpenEXR has no vertical density; it follows from the horizontal one times this ratio. At 300
    // by 150 dpi the ratio is 0.5: a pixel is half as wide as it is high.
    header.pixelAspectRatio() = dpi->y / dpi->x;  // a pixel's width over its height
  }
  return header;
}

void WritePixels(Imf::OutputFile& file, const PageBitmap& image, const Layout& layout) {
  const std::size_t channels = layout.channels.size();
  const std::size_t rowValues = static_cast<std::size_t>(image.width) * channels;
  std::vector<half> chunk(rowValues * kRowsPerChunk);
  for (int first = 0; first < image.height; first += kRowsPerChunk) {
    // The last chunk may be short: 40 rows go out as 16, 16 and 8.
    const int rows = std::min(kRowsPerChunk, image.height - first);
    for (int r = 0; r < rows; ++r) ConvertRow(image, layout, first + r, chunk.data() + rowValues * r);
    Imf::FrameBuffer frame;
    for (std::size_t c = 0; c < channels; ++c) {
      // Slice::Make is told that the chunk's first row is scan line `first`, and shifts the base
      // pointer to suit, so one small buffer serves the whole page. The offset `c` picks the
      // channel within the interleaved pixel.
      frame.insert(layout.channels[c], Imf::Slice::Make(Imf::HALF, chunk.data() + c, Imath::V2i(0, first),
                                                        image.width, rows, sizeof(half) * channels,
                                                        sizeof(half) * rowValues));
    }
    // Set again for each chunk, because the base pointer depends on `first`. writePixels then
    // carries on from the scan line where the last call stopped.
    file.setFrameBuffer(frame);
    file.writePixels(rows);
  }
}

}  // namespace

bool EncodeOpenEXRImage(const PageBitmap& image, const ImageProperties& properties,
                        std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  const Layout layout = LayoutFor(image);
  MemoryOStream stream(out);
  bool written = false;
  try {
    // Declared inside the try block so that it closes before `stream.failed()` is read below; the
    // stream is declared outside and outlives it. The 0 asks for no worker threads.
    Imf::OutputFile file(stream, HeaderFor(image, layout, properties), 0);
    WritePixels(file, image, layout);
    written = true;
  } catch (...) {
    written = false;
  }  // the file's line offsets are written as it closes
  if (!written || stream.failed()) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace pictavel::platform
