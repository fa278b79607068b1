#include "formats/JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "formats/io/BitmapRows.h"
#include "formats/ColourProfiles.h"
#include "formats/EncoderProperties.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {
namespace {

constexpr int kDefaultQuality = 80;
constexpr float kDefaultDpi = 72.0f;
constexpr int kMaxDensity = 65535;  // JFIF densities are 16-bit

// The standard error manager prints and calls exit(); this one jumps back to
// Compress, which gives up quietly. Only plain C data lives between the
// setjmp and the libjpeg frames it unwinds.
struct JumpingErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpingErrorManager*>(cinfo->err)->jump, 1);
}

void DropMessage(j_common_ptr) {}

// Output through a small buffer into the caller's ByteOutput. jpeg_mem_dest
// is not used because after an error it leaves its grown buffer unreachable
// (leaked) and the caller's pointer dangling.
constexpr std::size_t kOutputBufferSize = 64 * 1024;

struct OutputDestination {
  jpeg_destination_mgr pub;
  ByteOutput* output;
  JOCTET buffer[kOutputBufferSize];
};

void StartOutput(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<OutputDestination*>(cinfo->dest);
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = kOutputBufferSize;
}

// Called when the whole buffer is full.
boolean EmptyOutput(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<OutputDestination*>(cinfo->dest);
  if (!destination->output->Append(destination->buffer, kOutputBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
  StartOutput(cinfo);
  return TRUE;
}

void FinishOutput(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<OutputDestination*>(cinfo->dest);
  const std::size_t used = kOutputBufferSize - destination->pub.free_in_buffer;
  if (!destination->output->Append(destination->buffer, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct RowFormat {
  int width;
  int height;
  int components;
  int colorSpace;
  bool invert;
  bool packedRgb = false;
};

struct JpegSettings {
  int xDensity;
  int yDensity;
  int quality;
  std::span<const std::uint8_t> iccProfile{};  // empty: none written
};

// A JPEG file compressed from rows that arrive in order. Baseline with the
// standard tables, so libjpeg holds only a few rows at a time. The methods
// that call libjpeg hold no object with a destructor between their setjmp
// and the calls: a libjpeg error longjmps back to them.
class JpegSink final : public RowSink {
 public:
  JpegSink(const RowFormat& format, ByteOutput& output)
      : format_(format),
        inverted_(format.invert ? static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.components)
                                : 0) {
    destination_ = std::make_unique<OutputDestination>();
    destination_->output = &output;
  }
  ~JpegSink() override { Destroy(); }
  JpegSink(const JpegSink&) = delete;
  JpegSink& operator=(const JpegSink&) = delete;

  bool Start(const JpegSettings& settings) {
    cinfo_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = JumpBack;
    errors_.pub.output_message = DropMessage;
    if (setjmp(errors_.jump) != 0) return Fail();
    jpeg_create_compress(&cinfo_);
    created_ = true;

    destination_->pub.init_destination = StartOutput;
    destination_->pub.empty_output_buffer = EmptyOutput;
    destination_->pub.term_destination = FinishOutput;
    cinfo_.dest = &destination_->pub;

    cinfo_.image_width = static_cast<JDIMENSION>(format_.width);
    cinfo_.image_height = static_cast<JDIMENSION>(format_.height);
    cinfo_.input_components = format_.components;
    cinfo_.in_color_space = static_cast<J_COLOR_SPACE>(format_.colorSpace);
    jpeg_set_defaults(&cinfo_);
    cinfo_.write_JFIF_header = TRUE;
    cinfo_.density_unit = 1;  // dots per inch
    cinfo_.X_density = static_cast<UINT16>(std::clamp(settings.xDensity, 1, kMaxDensity));
    cinfo_.Y_density = static_cast<UINT16>(std::clamp(settings.yDensity, 1, kMaxDensity));
    jpeg_set_quality(&cinfo_, std::clamp(settings.quality, 0, 100), TRUE);
    jpeg_start_compress(&cinfo_, TRUE);
    // APP2 markers, split by the library where the profile needs several.
    if (!settings.iccProfile.empty()) {
      jpeg_write_icc_profile(&cinfo_, settings.iccProfile.data(), static_cast<unsigned>(settings.iccProfile.size()));
    }
    return true;
  }

  bool Rows(const PageBitmap& band) override {
    if (!created_ || band.width != format_.width || band.packedRgb != format_.packedRgb ||
        cinfo_.next_scanline + static_cast<JDIMENSION>(band.height) > cinfo_.image_height) {
      return Fail();
    }
    if (setjmp(errors_.jump) != 0) return Fail();
    const std::size_t rowBytes = inverted_.size();
    for (int r = 0; r < band.height; ++r) {
      const std::uint8_t* in = band.data + static_cast<std::size_t>(r) * band.bytesPerRow;
      // libjpeg takes non-const rows but only reads them.
      JSAMPROW row = const_cast<JSAMPROW>(in);
      if (rowBytes > 0) {
        row = inverted_.data();
        for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<JSAMPLE>(255 - in[i]);
      }
      jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    return true;
  }

  bool Finish() override {
    if (!created_ || cinfo_.next_scanline != cinfo_.image_height) return Fail();
    if (setjmp(errors_.jump) != 0) return Fail();
    jpeg_finish_compress(&cinfo_);
    Destroy();
    return true;
  }

 private:
  bool Fail() {
    Destroy();
    return false;
  }
  void Destroy() {
    if (created_) jpeg_destroy_compress(&cinfo_);
    created_ = false;
  }

  RowFormat format_;
  jpeg_compress_struct cinfo_{};
  JumpingErrorManager errors_{};
  std::unique_ptr<OutputDestination> destination_;
  std::vector<JSAMPLE> inverted_;
  bool created_ = false;
};

bool IsCompressibleColorSpace(int code) { return code >= JCS_UNKNOWN && code <= JCS_EXT_ARGB; }

std::unique_ptr<JpegSink> MakeJpegSink(const RowFormat& format, const JpegSettings& settings, ByteOutput& output) {
  if (format.width <= 0 || format.height <= 0 || format.components <= 0 ||
      !IsCompressibleColorSpace(format.colorSpace)) {
    return nullptr;
  }
  auto sink = std::make_unique<JpegSink>(format, output);
  if (!sink->Start(settings)) return nullptr;
  return sink;
}

// Truncated, never rounded up: 0.8 gives 80.
int QualityPercent(std::optional<float> quality) {
  if (!quality || std::isnan(*quality)) return kDefaultQuality;
  return static_cast<int>(std::clamp(std::floor(*quality * 100.0f), 0.0f, 100.0f));
}

int DensityFromDpi(float dpi) {
  return static_cast<int>(std::clamp(std::trunc(dpi), 1.0f, static_cast<float>(kMaxDensity)));
}

}  // namespace

std::vector<std::uint8_t> EncodeJPEGToMemory(int width, int height, const std::uint8_t* buffer, int componentsPerPixel,
                                             int jpegInputColorSpace, int xDensity, int yDensity, int quality,
                                             bool invertSamples) {
  std::vector<std::uint8_t> out;
  if (buffer == nullptr) return out;
  bool written = false;
  try {
    VectorOutput output(out);
    const auto sink = MakeJpegSink({width, height, componentsPerPixel, jpegInputColorSpace, invertSamples},
                                   {xDensity, yDensity, quality}, output);
    PageBitmap rows;
    rows.data = const_cast<std::uint8_t*>(buffer);  // only read
    rows.width = width;
    rows.height = height;
    rows.bytesPerRow = static_cast<std::size_t>(width) * static_cast<std::size_t>(componentsPerPixel);
    written = sink && WriteWholeBitmap(*sink, rows);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  if (!written) out.clear();
  return out;
}

namespace {

RowFormat FormatOf(const PageShape& shape) {
  RowFormat format{shape.width, shape.height, 0, 0, false};
  switch (shape.model) {
    case ColorSpaceModel::Gray:
      format.components = 1;
      format.colorSpace = JCS_GRAYSCALE;
      break;
    case ColorSpaceModel::RGB:
      // Either way the rows go to the library as they are: it skips the
      // alpha byte itself.
      format.components = shape.packedRgb ? 3 : 4;
      format.colorSpace = shape.packedRgb ? JCS_RGB : JCS_EXT_ARGB;
      format.packedRgb = shape.packedRgb;
      break;
    case ColorSpaceModel::CMYK:
      format.components = 4;
      format.colorSpace = JCS_CMYK;
      format.invert = true;
      break;
  }
  return format;
}

JpegSettings SettingsOf(const ImageProperties& properties) {
  const Resolution dpi = GivenResolution(properties).value_or(Resolution{kDefaultDpi, kDefaultDpi});
  return {DensityFromDpi(dpi.x), DensityFromDpi(dpi.y), QualityPercent(properties.lossyCompressionQuality)};
}

}  // namespace

std::unique_ptr<RowSink> CreateJPEGRowSink(const PageShape& shape, const ImageProperties& properties,
                                           ByteOutput& output) {
  JpegSettings settings = SettingsOf(properties);
  settings.iccProfile = ProfileFor(shape.model);
  return MakeJpegSink(FormatOf(shape), settings, output);
}

}  // namespace pictavel::platform
