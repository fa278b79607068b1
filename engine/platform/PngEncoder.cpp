#include "PngEncoder.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>

#include "BitmapRows.h"
#include "EncoderProperties.h"

namespace pictavel::platform {
namespace {

constexpr double kMetresPerInch = 0.0254;

using RowConverter = void (*)(const std::uint8_t* in, std::uint8_t* out, int pixels);

void ToStraightRgba(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToStraightRgb(in, out, pixels, true); }
void ToOpaqueRgb(const std::uint8_t* in, std::uint8_t* out, int pixels) {
  ArgbToPremultipliedRgb(in, out, pixels, false);
}

struct PngLayout {
  int colorType;
  int channels;
  RowConverter convert;  // null: the bitmap rows are written as they are
};

PngLayout LayoutFor(ColorSpaceModel model, bool hasAlpha) {
  switch (model) {
    case ColorSpaceModel::Gray:
      return {PNG_COLOR_TYPE_GRAY, 1, nullptr};
    case ColorSpaceModel::CMYK:
      return {PNG_COLOR_TYPE_RGB, 3, CmykToRgb};
    case ColorSpaceModel::RGB:
      break;
  }
  return hasAlpha ? PngLayout{PNG_COLOR_TYPE_RGB_ALPHA, 4, ToStraightRgba}
                  : PngLayout{PNG_COLOR_TYPE_RGB, 3, ToOpaqueRgb};
}

struct PngJob {
  const PageBitmap& image;
  PngLayout layout;
  std::uint8_t* rowBuffer;      // one converted row, owned by the caller
  png_uint_32 pixelsPerMetreX;  // 0: no pHYs chunk
  png_uint_32 pixelsPerMetreY;
};

[[noreturn]] void JumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void DropWarning(png_structp, png_const_charp) {}
void FlushNothing(png_structp) {}

void AppendBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

png_uint_32 PixelsPerMetre(float dpi) {
  constexpr double kLargest = PNG_UINT_31_MAX;  // pHYs values are 31-bit
  return static_cast<png_uint_32>(std::min(std::round(dpi / kMetresPerInch), kLargest));
}

// Holds no object with a destructor: a libpng error longjmps back here.
bool WritePng(const PngJob& job, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, DropWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_compression_level(png, kPngCompressionLevel);
  const PageBitmap& image = job.image;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               job.layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job.pixelsPerMetreX > 0) {
    png_set_pHYs(png, info, job.pixelsPerMetreX, job.pixelsPerMetreY, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (int r = 0; r < image.height; ++r) {
    const std::uint8_t* in = BitmapRow(image, r);
    png_bytep row = job.rowBuffer;
    if (job.layout.convert != nullptr) {
      job.layout.convert(in, row, image.width);
    } else {
      row = const_cast<png_bytep>(in);  // libpng only reads the row
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePNGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  const PngLayout layout = LayoutFor(image.model, properties.hasAlpha);
  std::vector<std::uint8_t> rowBuffer;
  if (layout.convert != nullptr) {
    rowBuffer.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(layout.channels));
  }
  PngJob job{image, layout, rowBuffer.data(), 0, 0};
  if (const auto dpi = GivenResolution(properties)) {
    job.pixelsPerMetreX = PixelsPerMetre(dpi->x);
    job.pixelsPerMetreY = PixelsPerMetre(dpi->y);
  }
  if (!WritePng(job, out)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace pictavel::platform
