#include "formats/OpenExrEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>
#include <half.h>

#include "formats/io/BitmapRows.h"
#include "formats/EncoderProperties.h"
#include "formats/io/PageRows.h"
#include "formats/io/RowSink.h"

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

Layout LayoutFor(const PageShape& shape) {
  if (shape.model == ColorSpaceModel::Gray) return {{"Y"}, false};
  if (shape.model == ColorSpaceModel::RGB && !shape.knownOpaque) return {{"R", "G", "B", "A"}, true};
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
        if (image.packedRgb) {
          const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
          for (int c = 0; c < 3; ++c) *out++ = half(linear[p[c]]);
          if (layout.alpha) *out++ = half(1.0f);
          break;
        }
        const std::uint8_t* p = in + 4 * static_cast<std::size_t>(x);
        const std::uint8_t a = p[0];
        if (!layout.alpha) {
          for (int c = 1; c <= 3; ++c) *out++ = half(linear[p[c]]);
          break;
        }
        // The bitmap premultiplies the encoded colour; OpenEXR premultiplies
        // linear light, so the colour is linearised on its own first.
        const float coverage = static_cast<float>(a) / 255.0f;
        for (int c = 1; c <= 3; ++c) *out++ = half(linear[Unpremultiply(p[c], a)] * coverage);
        *out++ = half(coverage);
        break;
      }
    }
  }
}

// Writes through a ByteOutput; a failed write is remembered, because
// OpenEXR swallows exceptions thrown while the file is closed.
class OutputStream : public Imf::OStream {
 public:
  explicit OutputStream(ByteOutput& output) : Imf::OStream("page.exr"), output_(output) {}

  void write(const char c[], int n) override {
    if (n <= 0) return;
    const auto* data = reinterpret_cast<const std::uint8_t*>(c);
    const std::size_t count = static_cast<std::size_t>(n);
    const bool ok = position_ == output_.Size() ? output_.Append(data, count) : output_.WriteAt(position_, data, count);
    if (!ok) {
      failed_ = true;
      throw std::runtime_error("cannot write the file");
    }
    position_ += count;
  }
  std::uint64_t tellp() override { return position_; }
  void seekp(std::uint64_t position) override { position_ = position; }
  bool failed() const { return failed_; }

 private:
  ByteOutput& output_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

Imf::Header HeaderFor(const PageShape& shape, const Layout& layout, const ImageProperties& properties) {
  Imf::Header header(shape.width, shape.height);
  header.compression() = Imf::ZIP_COMPRESSION;
  for (const char* name : layout.channels) header.channels().insert(name, Imf::Channel(Imf::HALF));
  Imf::addChromaticities(header, Imf::Chromaticities());  // Rec. 709 primaries, D65: those of sRGB
  if (const auto dpi = GivenResolution(properties)) {
    Imf::addXDensity(header, dpi->x);
    header.pixelAspectRatio() = dpi->y / dpi->x;  // a pixel's width over its height
  }
  return header;
}

// Rows go to the file 16 at a time (ZIP's block), converted to half floats
// in a small buffer; a band need not end on a block.
class ExrSink final : public RowSink {
 public:
  ExrSink(const PageShape& shape, const ImageProperties& properties, ByteOutput& output)
      : shape_(shape), layout_(LayoutFor(shape)), stream_(output),
        file_(std::make_unique<Imf::OutputFile>(stream_, HeaderFor(shape, layout_, properties), 0)),
        rowValues_(static_cast<std::size_t>(shape.width) * layout_.channels.size()),
        chunk_(rowValues_ * kRowsPerChunk) {}

  bool Rows(const PageBitmap& band) override {
    if (!file_ || band.width != shape_.width || next_ + band.height > shape_.height) return Fail();
    try {
      const std::size_t channels = layout_.channels.size();
      for (int first = 0; first < band.height; first += kRowsPerChunk) {
        const int rows = std::min(kRowsPerChunk, band.height - first);
        for (int r = 0; r < rows; ++r) ConvertRow(band, layout_, first + r, chunk_.data() + rowValues_ * r);
        // The slices address the page's rows: the chunk stands at its place.
        Imf::FrameBuffer frame;
        for (std::size_t c = 0; c < channels; ++c) {
          frame.insert(layout_.channels[c],
                       Imf::Slice::Make(Imf::HALF, chunk_.data() + c, Imath::V2i(0, next_ + first), shape_.width, rows,
                                        sizeof(half) * channels, sizeof(half) * rowValues_));
        }
        file_->setFrameBuffer(frame);
        file_->writePixels(rows);
      }
    } catch (...) {
      return Fail();
    }
    next_ += band.height;
    return true;
  }

  bool Finish() override {
    if (!file_ || next_ != shape_.height) return Fail();
    try {
      file_.reset();  // the file's line offsets are written as it closes
    } catch (...) {
      return false;
    }
    return !stream_.failed();
  }

 private:
  bool Fail() {
    try {
      file_.reset();
    } catch (...) {
    }
    return false;
  }

  PageShape shape_;
  Layout layout_;
  OutputStream stream_;
  std::unique_ptr<Imf::OutputFile> file_;
  std::size_t rowValues_;
  std::vector<half> chunk_;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<RowSink> CreateOpenEXRRowSink(const PageShape& shape, const ImageProperties& properties,
                                              ByteOutput& output) {
  try {
    return std::make_unique<ExrSink>(shape, properties, output);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace pictavel::platform
