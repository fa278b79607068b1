#include "formats/PngEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/io/BitmapRows.h"
#include "formats/EncoderProperties.h"
#include "formats/io/FastDeflate.h"
#include "formats/io/RowSink.h"
#include "formats/io/ThoroughDeflate.h"

namespace pictavel::platform {
namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr std::uint32_t kLargestPngValue = 0x7FFFFFFFu;  // PNG's 31-bit limit

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2 };

using RowConverter = void (*)(const std::uint8_t* in, std::uint8_t* out, int pixels);

void ToStraightRgba(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToStraightRgb(in, out, pixels, true); }
// A R G B -> R G B with one 4-byte load and store a pixel: each store writes
// one byte past the pixel, which the next pixel overwrites; the row buffer
// has a spare byte for the last one.
void ToOpaqueRgb(const std::uint8_t* in, std::uint8_t* out, int pixels) {
  if constexpr (std::endian::native != std::endian::little) {
    ArgbToPremultipliedRgb(in, out, pixels, false);
  } else {
    for (int i = 0; i < pixels; ++i) {
      std::uint32_t v;
      std::memcpy(&v, in + 4 * i, 4);
      v >>= 8;
      std::memcpy(out + 3 * i, &v, 4);
    }
  }
}

struct PngLayout {
  std::uint8_t colorType;  // 0 gray, 2 RGB, 6 RGBA
  int channels;
  RowConverter convert;  // none: the bitmap's rows are the PNG's samples
};

PngLayout LayoutFor(const PageShape& shape, bool hasAlpha) {
  switch (shape.model) {
    case ColorSpaceModel::Gray: return {0, 1, nullptr};
    case ColorSpaceModel::CMYK: return {2, 3, CmykToRgb};
    case ColorSpaceModel::RGB: break;
  }
  if (shape.packedRgb) return {2, 3, nullptr};
  if (hasAlpha && !shape.knownOpaque) return {6, 4, ToStraightRgba};
  return {2, 3, ToOpaqueRgb};
}

// The filter whose output looks cheapest to compress: the smallest sum of
// bytes read as signed values, the usual estimate. White (0xFF) counts as
// -1, so blank rows stay unfiltered, and a row equal to the one above goes
// to Up, all zeros.
Filter ChooseFilter(const std::uint8_t* row, const std::uint8_t* above, std::size_t length, int bpp) {
  if (above && std::memcmp(row, above, length) == 0) return kUp;
  const auto cost = [](std::uint8_t v) { return static_cast<unsigned>(std::abs(static_cast<std::int8_t>(v))); };
  unsigned none = 0, sub = 0, up = 0;
  const std::size_t head = std::min(length, static_cast<std::size_t>(bpp));
  for (std::size_t i = 0; i < head; ++i) {
    none += cost(row[i]);
    sub += cost(row[i]);
    up += cost(above ? static_cast<std::uint8_t>(row[i] - above[i]) : row[i]);
  }
  // An estimate is enough to pick a filter: look at every fourth byte.
  constexpr std::size_t kStep = 4;
  for (std::size_t i = head; i < length; i += kStep) {
    none += cost(row[i]);
    sub += cost(static_cast<std::uint8_t>(row[i] - row[i - bpp]));
  }
  if (above) {
    for (std::size_t i = head; i < length; i += kStep) up += cost(static_cast<std::uint8_t>(row[i] - above[i]));
  } else {
    up = none;
  }
  if (none <= sub && none <= up) return kNone;
  return sub < up ? kSub : kUp;
}

void ApplyFilter(Filter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t length, int bpp,
                 std::uint8_t* out) {
  switch (filter) {
    case kNone:
      std::memcpy(out, row, length);
      break;
    case kSub:
      for (std::size_t i = 0; i < length; ++i) out[i] = row[i] - (i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0);
      break;
    case kUp:
      if (!above) {
        std::memcpy(out, row, length);
      } else {
        for (std::size_t i = 0; i < length; ++i) out[i] = row[i] - above[i];
      }
      break;
  }
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  out.insert(out.end(), bytes, bytes + 4);
}

// Appends a chunk whose data already stands at out[start + 8 ...]; the
// length and type are written into the 8 bytes reserved before it.
void FinishChunk(std::vector<std::uint8_t>& out, std::size_t start, const char type[4]) {
  const std::size_t length = out.size() - start - 8;
  out[start] = static_cast<std::uint8_t>(length >> 24);
  out[start + 1] = static_cast<std::uint8_t>(length >> 16);
  out[start + 2] = static_cast<std::uint8_t>(length >> 8);
  out[start + 3] = static_cast<std::uint8_t>(length);
  std::memcpy(&out[start + 4], type, 4);
  PutBigEndian(out, libdeflate_crc32(0, &out[start + 4], length + 4));
}

void AppendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t length) {
  const std::size_t start = out.size();
  out.resize(start + 8);
  out.insert(out.end(), data, data + length);
  FinishChunk(out, start, type);
}

// The chunks that say the samples are sRGB (perceptual intent), which
// covers gray too, with the gamma and chromaticities the PNG standard asks
// to go with them for readers that know no sRGB chunk: a few dozen bytes
// where an ICC profile would take a kilobyte. Pages drawn in CMYK reach PNG
// through the renderer's naive conversion and are left without.
void AppendSrgbChunks(std::vector<std::uint8_t>& out) {
  // Values times 100000: the white point D65, then red, green and blue.
  constexpr std::uint32_t kChromaticities[] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
  constexpr std::uint32_t kGamma = 45455;
  constexpr std::uint8_t kPerceptual = 0;
  std::vector<std::uint8_t> data;
  for (const std::uint32_t value : kChromaticities) PutBigEndian(data, value);
  AppendChunk(out, "cHRM", data.data(), data.size());
  data.clear();
  PutBigEndian(data, kGamma);
  AppendChunk(out, "gAMA", data.data(), data.size());
  AppendChunk(out, "sRGB", &kPerceptual, 1);
}

std::uint32_t PixelsPerMetre(float dpi) {
  return static_cast<std::uint32_t>(std::min<double>(std::round(dpi / kMetresPerInch), kLargestPngValue));
}

// Filtered rows are compressed a slice at a time, with the end of the slice
// before kept in front for matches to reach into. A slice small enough to
// stay in the processor's cache between filtering and compressing spares a
// trip through memory for every byte of the page, which is what limits
// several workers at once; a page-sized buffer was also one more page of
// memory per worker.
constexpr std::size_t kHistory = 32 * 1024;
constexpr std::size_t kSliceBytes = 512 * 1024;
// Asked for smaller files, a page whose filtered rows fit (twice) into this
// and into the encoder's working memory is compressed whole by libdeflate
// (a letter page up to 600 dpi); a larger one streams through zlib, whose
// files are a little larger. As much as a page's bands take by default.
constexpr std::uint64_t kLargestWholePage = std::uint64_t{256} << 20;

// Writes the PNG file of a page whose rows arrive in order, one IDAT chunk
// per slice of rows, so a page gives the same file whether it comes whole or
// in bands.
class PngSink final : public RowSink {
 public:
  PngSink(const PageShape& shape, const PngLayout& layout, const ImageProperties& properties, ByteOutput& output)
      : shape_(shape), layout_(layout), dpi_(GivenResolution(properties)), output_(output),
        rowBytes_(static_cast<std::size_t>(shape.width) * layout.channels),
        zlib_({rowBytes_ + 1, static_cast<std::size_t>(layout.channels)}),
        smallerFiles_(properties.smallerFiles), workingMemory_(properties.workingMemory) {}

  bool Start() {
    if (static_cast<std::uint32_t>(shape_.width) > kLargestPngValue ||
        static_cast<std::uint32_t>(shape_.height) > kLargestPngValue) {
      return false;
    }
    std::size_t sliceRows = std::max<std::size_t>(1, kSliceBytes / (rowBytes_ + 1));
    if (smallerFiles_) {
      const std::uint64_t pageBytes = static_cast<std::uint64_t>(shape_.height) * (rowBytes_ + 1);
      const std::uint64_t budget = workingMemory_ ? std::min(workingMemory_, kLargestWholePage) : kLargestWholePage;
      // The filtered page and its compressed form, which may be a little larger.
      whole_ = 2 * pageBytes + kHistory <= budget;
      if (whole_) sliceRows = std::max<std::size_t>(1, static_cast<std::size_t>(shape_.height));
      else thorough_ = std::make_unique<ThoroughZlibStream>();
    }
    filtered_.reset(new std::uint8_t[kHistory + sliceRows * (rowBytes_ + 1)]);
    capacity_ = sliceRows * (rowBytes_ + 1);
    rows_[0].resize(rowBytes_ + 1);  // + 1: see ToOpaqueRgb
    rows_[1].resize(rowBytes_ + 1);

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> head(kSignature, kSignature + 8);
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(shape_.width));
    PutBigEndian(header, static_cast<std::uint32_t>(shape_.height));
    header.insert(header.end(), {8, layout_.colorType, 0, 0, 0});
    AppendChunk(head, "IHDR", header.data(), header.size());
    if (shape_.model != ColorSpaceModel::CMYK) AppendSrgbChunks(head);
    if (dpi_) {
      std::vector<std::uint8_t> physical;
      PutBigEndian(physical, PixelsPerMetre(dpi_->x));
      PutBigEndian(physical, PixelsPerMetre(dpi_->y));
      physical.push_back(1);  // unit: metre
      AppendChunk(head, "pHYs", physical.data(), physical.size());
    }
    return Put(head);
  }

  bool Rows(const PageBitmap& band) override {
    if (failed_ || band.width != shape_.width || rowsDone_ + band.height > shape_.height ||
        band.packedRgb != shape_.packedRgb) {
      return Fail();
    }
    for (int r = 0; r < band.height; ++r) {
      if (used_ + rowBytes_ + 1 > capacity_ && !CompressSlice(false)) return Fail();
      const std::uint8_t* row = BitmapRow(band, r);
      if (layout_.convert) {
        std::uint8_t* converted = rows_[rowsDone_ & 1].data();
        layout_.convert(row, converted, shape_.width);
        row = converted;
      }
      const Filter filter = ChooseFilter(row, above_, rowBytes_, layout_.channels);
      std::uint8_t* target = filtered_.get() + kHistory + used_;
      *target++ = filter;
      ApplyFilter(filter, row, above_, rowBytes_, layout_.channels, target);
      used_ += rowBytes_ + 1;
      above_ = row;
      ++rowsDone_;
    }
    // The band's memory may go once it was taken in: its last row, the one
    // above the next band, is kept.
    if (!layout_.convert && band.height > 0) {
      std::memcpy(rows_[0].data(), above_, rowBytes_);
      above_ = rows_[0].data();
    }
    return true;
  }

  bool Finish() override {
    if (failed_ || rowsDone_ != shape_.height || !CompressSlice(true)) return Fail();
    std::vector<std::uint8_t> tail;
    AppendChunk(tail, "IEND", nullptr, 0);
    return Put(tail);
  }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  bool Put(const std::vector<std::uint8_t>& bytes) { return output_.Append(bytes.data(), bytes.size()); }

  // One IDAT holding what the slice compressed to; matches reach back into
  // the slices before. By default our own deflate: it knows the row length,
  // so a row that repeats the one above costs next to nothing. On page
  // images it runs two to three times as fast as libdeflate level 2, for
  // files about an eighth larger. Asked for smaller files: libdeflate over
  // the whole page, held as one slice, or zlib slice by slice.
  bool CompressSlice(bool last) {
    std::uint8_t* slice = filtered_.get() + kHistory;
    const std::size_t reach = std::min(kHistory, compressed_);
    chunk_.resize(8);
    std::size_t size;
    if (whole_) size = last ? CompressZlibThoroughly(slice, used_, chunk_) : 0;
    else if (thorough_) size = thorough_->Compress(slice, used_, last, chunk_);
    else size = zlib_.Compress(slice, used_, reach, last, chunk_);
    if (size > kLargestPngValue) return false;
    if (size > 0) {
      FinishChunk(chunk_, 0, "IDAT");
      if (!Put(chunk_)) return false;
    }
    compressed_ += used_;
    // The end of what was compressed stays in front of the next slice.
    const std::size_t keep = std::min(kHistory, compressed_);
    std::memmove(slice - keep, slice + used_ - keep, keep);
    used_ = 0;
    return true;
  }

  PageShape shape_;
  PngLayout layout_;
  std::optional<Resolution> dpi_;
  ByteOutput& output_;
  std::size_t rowBytes_;
  ZlibStream zlib_;
  bool smallerFiles_;
  std::uint64_t workingMemory_;
  bool whole_ = false;  // smaller files, the page held whole
  std::unique_ptr<ThoroughZlibStream> thorough_;  // smaller files, the page in slices
  // kHistory bytes kept for matches, then the slice being filled.
  std::unique_ptr<std::uint8_t[]> filtered_;
  std::size_t capacity_ = 0;    // bytes a slice holds
  std::size_t used_ = 0;        // bytes of the slice filled
  std::size_t compressed_ = 0;  // bytes compressed so far
  std::vector<std::uint8_t> rows_[2];
  const std::uint8_t* above_ = nullptr;
  std::vector<std::uint8_t> chunk_;
  int rowsDone_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<RowSink> CreatePNGRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output) {
  auto sink = std::make_unique<PngSink>(shape, LayoutFor(shape, properties.hasAlpha), properties, output);
  if (!sink->Start()) return nullptr;
  return sink;
}

bool EncodePNGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  return EncodeThroughRowSink(CreatePNGRowSink, true, image, properties, out);
}

}  // namespace pictavel::platform
