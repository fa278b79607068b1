#include "PngEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BitmapRows.h"
#include "EncoderProperties.h"
#include "FastDeflate.h"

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
void CopyGray(const std::uint8_t* in, std::uint8_t* out, int pixels) { std::memcpy(out, in, pixels); }

struct PngLayout {
  std::uint8_t colorType;  // 0 gray, 2 RGB, 6 RGBA
  int channels;
  RowConverter convert;
};

PngLayout LayoutFor(const PageBitmap& image, bool hasAlpha) {
  switch (image.model) {
    case ColorSpaceModel::Gray: return {0, 1, CopyGray};
    case ColorSpaceModel::CMYK: return {2, 3, CmykToRgb};
    case ColorSpaceModel::RGB: break;
  }
  if (hasAlpha && !IsOpaque(image)) return {6, 4, ToStraightRgba};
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

std::uint32_t PixelsPerMetre(float dpi) {
  return static_cast<std::uint32_t>(std::min<double>(std::round(dpi / kMetresPerInch), kLargestPngValue));
}

// Buffers kept per thread, so consecutive pages reuse their memory.
struct PngScratch {
  // Page-sized and fully overwritten for every page, so never zero-filled.
  std::unique_ptr<std::uint8_t[]> filtered;
  std::size_t filteredCapacity = 0;
  std::vector<std::uint8_t> rows[2];
};

bool WritePng(const PageBitmap& image, const PngLayout& layout, const std::optional<Resolution>& dpi,
              std::vector<std::uint8_t>& out) {
  if (static_cast<std::uint32_t>(image.width) > kLargestPngValue ||
      static_cast<std::uint32_t>(image.height) > kLargestPngValue) {
    return false;
  }
  thread_local PngScratch scratch;

  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * layout.channels;
  const std::size_t filteredBytes = (rowBytes + 1) * static_cast<std::size_t>(image.height);
  if (scratch.filteredCapacity < filteredBytes) {
    scratch.filtered.reset(new std::uint8_t[filteredBytes]);
    scratch.filteredCapacity = filteredBytes;
  }
  scratch.rows[0].resize(rowBytes + 1);  // + 1: see ToOpaqueRgb
  scratch.rows[1].resize(rowBytes + 1);

  std::uint8_t* target = scratch.filtered.get();
  const std::uint8_t* above = nullptr;
  for (int r = 0; r < image.height; ++r) {
    std::uint8_t* row = scratch.rows[r & 1].data();
    layout.convert(BitmapRow(image, r), row, image.width);
    const Filter filter = ChooseFilter(row, above, rowBytes, layout.channels);
    *target++ = filter;
    ApplyFilter(filter, row, above, rowBytes, layout.channels, target);
    target += rowBytes;
    above = row;
  }

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(kSignature, kSignature + 8);

  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(image.width));
  PutBigEndian(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, layout.colorType, 0, 0, 0});
  AppendChunk(out, "IHDR", header.data(), header.size());

  if (dpi) {
    std::vector<std::uint8_t> physical;
    PutBigEndian(physical, PixelsPerMetre(dpi->x));
    PutBigEndian(physical, PixelsPerMetre(dpi->y));
    physical.push_back(1);  // unit: metre
    AppendChunk(out, "pHYs", physical.data(), physical.size());
  }

  // One IDAT holding the whole zlib stream, compressed straight into place.
  // Our own deflate: it knows the row length, so a row that repeats the one
  // above costs next to nothing. On page images it runs two to three times
  // as fast as libdeflate level 2, for files about an eighth larger.
  const std::size_t start = out.size();
  out.resize(start + 8);
  const std::size_t compressed = CompressZlib(scratch.filtered.get(), filteredBytes, out,
                                              {rowBytes + 1, static_cast<std::size_t>(layout.channels)});
  if (compressed > kLargestPngValue) return false;
  FinishChunk(out, start, "IDAT");

  AppendChunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool EncodePNGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  bool written = false;
  try {
    written = WritePng(image, LayoutFor(image, properties.hasAlpha), GivenResolution(properties), out);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  if (!written) out.clear();
  return written;
}

}  // namespace pictavel::platform
