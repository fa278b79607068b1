/*
 * Compresses rows of 8-bit samples to JPEG in memory through libjpeg. Both entry points describe
 * their pixels as a RowSource; CompressRows checks it and owns the output vector, and Compress
 * drives the library, which fills that vector through the destination callbacks. An error inside
 * libjpeg jumps back to Compress, which returns false, and CompressRows turns that into an empty
 * vector, the sign of failure for both entry points.
 */
#include "JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <optional>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "BitmapRows.h"
#include "EncoderProperties.h"

namespace pictavel::platform {
namespace {

constexpr int kDefaultQuality = 80;
constexpr float kDefaultDpi = 72.0f;
constexpr std::size_t kInitialOutputSize = 64 * 1024;
constexpr int kMaxDensity = 65535;  // JFIF densities are 16-bit

// The standard error manager prints and calls exit(); this one jumps back to
// Compress, which gives up quietly. Only plain C data lives between the
// setjmp and the libjpeg frames it unwinds.
struct JumpingErrorManager {
  // Must stay the first member: libjpeg holds a pointer to `pub`, and JumpBack casts it to the
  // whole struct to reach `jump`.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpingErrorManager*>(cinfo->err)->jump, 1);
}

void DropMessage(j_common_ptr) {}

// Output straight into the caller's vector. jpeg_mem_dest is not used
// because after an error it leaves its grown buffer unreachable (leaked) and
// the caller's pointer dangling.
struct VectorDestination {
  // First member for the same reason: the callbacks cast `cinfo->dest` back to VectorDestination.
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out;
};

// Sets the vector's size and points libjpeg at the part after the first `used` bytes. The pointer
// is worked out afresh because resize may move the storage. A failed allocation comes back as
// false, since a C++ exception must not travel through libjpeg's C frames; the callers raise a
// libjpeg error instead.
bool ResizeOutput(VectorDestination* destination, std::size_t used, std::size_t size) noexcept {
  try {
    destination->out->resize(size);
  } catch (...) {
    return false;
  }
  destination->pub.next_output_byte = destination->out->data() + used;
  destination->pub.free_in_buffer = size - used;
  return true;
}

void StartOutput(j_compress_ptr cinfo) {
  if (!ResizeOutput(reinterpret_cast<VectorDestination*>(cinfo->dest), 0, kInitialOutputSize)) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
}

// Called when the whole buffer is full.
boolean GrowOutput(j_compress_ptr cinfo) {
  // libjpeg wants the full buffer taken here whatever `free_in_buffer` says, so the vector's size
  // is the number of bytes used. From 65536 bytes the vector doubles to 131072, with the second
  // half free. Returning TRUE tells the library to go on without suspending.
  auto* destination = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const std::size_t used = destination->out->size();
  if (!ResizeOutput(destination, used, used * 2)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  return TRUE;
}

// Cuts off the unused tail: a vector of 131072 bytes with 31072 still free ends as 100000 bytes of
// JPEG.
void FinishOutput(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<VectorDestination*>(cinfo->dest);
  destination->out->resize(destination->out->size() - destination->pub.free_in_buffer);
}

// A borrowed view of the pixels, which must outlive the compression. `rowStride` is the distance
// in bytes between row starts and may exceed width times components. `colorSpace` holds a
// J_COLOR_SPACE value as a plain int.
struct RowSource {
  const std::uint8_t* data;
  std::size_t rowStride;
  int width;
  int height;
  int components;
  int colorSpace;
  bool invert;
};

struct JpegSettings {
  int xDensity;
  int yDensity;
  int quality;
};

// Holds no object with a destructor: a libjpeg error longjmps back here.
bool Compress(const RowSource& source, const JpegSettings& settings, std::vector<std::uint8_t>& out) {
  jpeg_compress_struct cinfo{};
  JumpingErrorManager errors{};
  VectorDestination destination{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JumpBack;
  errors.pub.output_message = DropMessage;
  // Armed before jpeg_create_compress, because creation itself can fail and would otherwise jump
  // to an unset buffer. The error manager must also be in place by then.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);

  destination.pub.init_destination = StartOutput;
  destination.pub.empty_output_buffer = GrowOutput;
  destination.pub.term_destination = FinishOutput;
  destination.out = &out;
  cinfo.dest = &destination.pub;

  cinfo.image_width = static_cast<JDIMENSION>(source.width);
  cinfo.image_height = static_cast<JDIMENSION>(source.height);
  cinfo.input_components = source.components;
  cinfo.in_color_space = static_cast<J_COLOR_SPACE>(source.colorSpace);
  // Reads `in_color_space` to choose the file's colour space, so the input fields come first. It
  // also resets the JFIF and density fields, so those are set after it; for CMYK it would leave
  // the JFIF header off.
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = TRUE;
  cinfo.density_unit = 1;  // dots per inch
  // Clamped here as well as in DensityFromDpi, because EncodeJPEGToMemory passes its caller's
  // numbers on unchecked.
  cinfo.X_density = static_cast<UINT16>(std::clamp(settings.xDensity, 1, kMaxDensity));
  cinfo.Y_density = static_cast<UINT16>(std::clamp(settings.yDensity, 1, kMaxDensity));
  // TRUE limits the quantisation values to 255, which baseline decoders need even at low quality.
  jpeg_set_quality(&cinfo, std::clamp(settings.quality, 0, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  const std::size_t rowBytes = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.components);
  // Pool memory, released by libjpeg on every exit path.
  JSAMPARRAY invertedRow = source.invert ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                      JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1)
                                         : nullptr;
  // jpeg_write_scanlines advances `next_scanline`, so the loop has no counter of its own. Padding
  // at the end of a row is skipped by the stride.
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* in = source.data + static_cast<std::size_t>(cinfo.next_scanline) * source.rowStride;
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(in);
    if (invertedRow != nullptr) {
      row = invertedRow[0];
      // CMYK JPEGs conventionally store ink inverted, so no ink (0) is written as 255 and full ink
      // (255) as 0. The work goes into a scratch row because the source is const.
      for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<JSAMPLE>(255 - in[i]);
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Relies on the order of the library's enum. The check comes before the cast to J_COLOR_SPACE in
// Compress; whether the component count fits the colour space is left to libjpeg, which raises an
// error on a mismatch.
bool IsCompressibleColorSpace(int code) { return code >= JCS_UNKNOWN && code <= JCS_EXT_ARGB; }

std::vector<std::uint8_t> CompressRows(const RowSource& source, const JpegSettings& settings) {
  std::vector<std::uint8_t> out;
  if (source.data == nullptr || source.width <= 0 || source.height <= 0 || source.components <= 0 ||
      !IsCompressibleColorSpace(source.colorSpace) || !Compress(source, settings, out)) {
    return {};
  }
  return out;
}

// Truncated, never rounded up: 0.8 gives 80.
int QualityPercent(std::optional<float> quality) {
  // NaN is caught here because it would pass through the clamp, and converting it to int is
  // undefined.
  if (!quality || std::isnan(*quality)) return kDefaultQuality;
  // Clamped while still a float, so that a huge value cannot overflow the int: 0.857 gives 85, 3.0
  // gives 100 and -1.0 gives 0.
  return static_cast<int>(std::clamp(std::floor(*quality * 100.0f), 0.0f, 100.0f));
}

int DensityFromDpi(float dpi) {
  return static_cast<int>(std::clamp(std::trunc(dpi), 1.0f, static_cast<float>(kMaxDensity)));
}

}  // namespace

std::vector<std::uint8_t> EncodeJPEGToMemory(int width, int height, const std::uint8_t* buffer, int componentsPerPixel,
                                             int jpegInputColorSpace, int xDensity, int yDensity, int quality,
                                             bool invertSamples) {
  // Rows are taken as tightly packed. Sizes that are not positive would turn into huge unsigned
  // values, so they get stride 0 and are then refused by CompressRows.
  const std::size_t rowStride = width > 0 && componentsPerPixel > 0
                                    ? static_cast<std::size_t>(width) * static_cast<std::size_t>(componentsPerPixel)
                                    : 0;
  return CompressRows({buffer, rowStride, width, height, componentsPerPixel, jpegInputColorSpace, invertSamples},
                      {xDensity, yDensity, quality});
}

bool EncodeJPEGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  // Components start at 0, which CompressRows refuses, so a colour model without a case below
  // fails instead of being misread.
  RowSource source{image.data, image.bytesPerRow, image.width, image.height, 0, 0, false};
  switch (image.model) {
    case ColorSpaceModel::Gray:
      source.components = 1;
      source.colorSpace = JCS_GRAYSCALE;
      break;
    case ColorSpaceModel::RGB:
      // The alpha byte is skipped by the library: no copy of the page.
      source.components = 4;
      source.colorSpace = JCS_EXT_ARGB;
      break;
    case ColorSpaceModel::CMYK:
      source.components = 4;
      source.colorSpace = JCS_CMYK;
      source.invert = true;
      break;
  }
  const Resolution dpi = GivenResolution(properties).value_or(Resolution{kDefaultDpi, kDefaultDpi});
  out = CompressRows(
      source, {DensityFromDpi(dpi.x), DensityFromDpi(dpi.y), QualityPercent(properties.lossyCompressionQuality)});
  return !out.empty();
}

}  // namespace pictavel::platform
