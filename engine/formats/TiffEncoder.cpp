/*
 * Writes a page as TIFF through libtiff, taking rows as they arrive. The page's colour model and
 * opacity settle the sample layout and whether rows need converting; that layout then decides
 * between classic TIFF and BigTIFF, supplies the tags and sizes the row buffer. The sink must be
 * started, which sets the tags before the strips, and it then supplies one scanline at a time,
 * either straight from the band or converted.
 */
#include "formats/TiffEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "formats/io/BitmapRows.h"
#include "formats/ColourProfiles.h"
#include "formats/TiffOutput.h"
#include "formats/TiffSupport.h"

namespace pictavel::platform {
namespace {

constexpr int kLzwCompressionCode = 5;

// Null for rows that are in the file's layout already: they go to the
// encoder as they are.
using RowConverter = void (*)(const std::uint8_t* in, std::uint8_t* out, int pixels);

void ToRgbRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToPremultipliedRgb(in, out, pixels, false); }
void ToRgbaRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToPremultipliedRgb(in, out, pixels, true); }

// Fills in the sample count, photometric and extra sample of `layout`, and returns the converter
// that produces rows of that shape, so the two must change together.
RowConverter LayoutFor(const PageShape& shape, TiffPageLayout& layout) {
  switch (shape.model) {
    case ColorSpaceModel::Gray:
      layout.samplesPerPixel = 1;
      layout.photometric = PHOTOMETRIC_MINISBLACK;
      return nullptr;
    case ColorSpaceModel::CMYK:
      layout.samplesPerPixel = 4;
      layout.photometric = PHOTOMETRIC_SEPARATED;
      return nullptr;
    case ColorSpaceModel::RGB:
      break;
  }
  layout.photometric = PHOTOMETRIC_RGB;
  // Pages are drawn on an opaque background, so an alpha channel would
  // usually only cost space.
  if (shape.knownOpaque || shape.packedRgb) {
    layout.samplesPerPixel = 3;
    // Packed RGB rows already hold three samples per pixel, so they skip conversion even when the
    // page is not promised opaque.
    return shape.packedRgb ? nullptr : ToRgbRow;
  }
  layout.samplesPerPixel = 4;
  layout.extraSample = EXTRASAMPLE_ASSOCALPHA;
  return ToRgbaRow;
}

// Classic TIFF offsets are 32-bit. A page whose samples alone would not fit
// goes into a BigTIFF file; a smaller one that compression blows up past
// 4 GiB fails in libtiff.
bool NeedsBigTiff(const TiffPageLayout& layout) {
  // Leaves 64 MiB for everything besides samples: 32768 x 32768 pixels make 3221225472 bytes as
  // RGB, which stays classic, but 4294967296 as RGBA, which exceeds the 4227858431 limit.
  constexpr std::uint64_t kRoomForTags = std::uint64_t{64} << 20;
  const std::uint64_t samples = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height) *
                                static_cast<std::uint64_t>(layout.samplesPerPixel);
  return samples > std::uint64_t{UINT32_MAX} - kRoomForTags;
}

class TiffSink final : public TiffRowSink {
 public:
  TiffSink(const TiffPageLayout& layout, RowConverter convert, ByteOutput& output)
      : TiffRowSink(output, NeedsBigTiff(layout), layout.width, layout.height), layout_(layout), convert_(convert),
        row_(convert ? static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.samplesPerPixel) : 0) {}

  bool Start() {
    TIFF* tiff = Handle();
    if (tiff == nullptr) return false;
    SetPageTags(tiff, layout_);
    if (layout_.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    StartStrips(layout_);
    return !Failed();
  }

 private:
  // A converted row lives in `row_`, so the next call overwrites what the returned pointer shows.
  const std::uint8_t* Scanline(const PageBitmap& band, int row) override {
    if (convert_ == nullptr) return BitmapRow(band, row);
    convert_(BitmapRow(band, row), row_.data(), band.width);
    return row_.data();
  }

  TiffPageLayout layout_;
  RowConverter convert_;
  std::vector<std::uint8_t> row_;
};

std::unique_ptr<TiffSink> MakeTiffSink(const PageShape& shape, const ImageProperties& properties,
                                       ByteOutput& output) {
  TiffPageLayout layout;
  layout.width = shape.width;
  layout.height = shape.height;
  // Any requested value other than 5 gives an uncompressed file.
  layout.compression = properties.tiffCompression == kLzwCompressionCode ? COMPRESSION_LZW : COMPRESSION_NONE;
  layout.resolution = GivenResolution(properties);
  layout.iccProfile = ProfileFor(shape.model);
  // Has to come before the sink is built, whose constructor copies `layout` and reads its sample
  // count.
  const RowConverter convert = LayoutFor(shape, layout);
  auto sink = std::make_unique<TiffSink>(layout, convert, output);
  if (!sink->Start()) return nullptr;
  return sink;
}

}  // namespace

std::unique_ptr<RowSink> CreateTIFFRowSink(const PageShape& shape, const ImageProperties& properties,
                                           ByteOutput& output) {
  return MakeTiffSink(shape, properties, output);
}

}  // namespace pictavel::platform
