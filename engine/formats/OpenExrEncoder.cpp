#include "formats/OpenExrEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <half.h>
#include <openexr.h>

#include "formats/io/BitmapRows.h"
#include "formats/EncoderProperties.h"
#include "formats/io/PageRows.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {
namespace {

// ZIP compression packs 16 rows into a block: hand them over together.
constexpr int kRowsPerChunk = 16;
constexpr int kZipLevel = 4;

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

// The samples of the linear table as half floats: most samples need no
// conversion of their own.
const std::array<half, 256>& LinearHalfTable() {
  static const std::array<half, 256> table = [] {
    std::array<half, 256> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = half(LinearTable()[i]);
    return values;
  }();
  return table;
}

// A row in the file holds each channel's samples in turn, channels in name
// order; the chunk buffer holds rows the same way, so that they go to the
// file as they are.
struct Layout {
  std::vector<const char*> channels;  // in name order
  bool alpha;
  // Where a colour's samples start in a row, in widths: red, green, blue, alpha.
  std::array<std::size_t, 4> plane;
};

Layout LayoutFor(const PageShape& shape) {
  if (shape.model == ColorSpaceModel::Gray) return {{"Y"}, false, {0, 0, 0, 0}};
  if (shape.model == ColorSpaceModel::RGB && !shape.knownOpaque) return {{"A", "B", "G", "R"}, true, {3, 2, 1, 0}};
  return {{"B", "G", "R"}, false, {2, 1, 0, 0}};
}

// One bitmap row as half-float samples, a channel at a time.
void ConvertRow(const PageBitmap& image, const Layout& layout, int row, half* out) {
  const std::array<half, 256>& linear = LinearHalfTable();
  const std::uint8_t* in = BitmapRow(image, row);
  const auto width = static_cast<std::size_t>(image.width);
  half* red = out + layout.plane[0] * width;
  half* green = out + layout.plane[1] * width;
  half* blue = out + layout.plane[2] * width;
  half* alpha = out + layout.plane[3] * width;
  switch (image.model) {
    case ColorSpaceModel::Gray:
      for (std::size_t x = 0; x < width; ++x) out[x] = linear[in[x]];
      return;
    case ColorSpaceModel::CMYK:
      for (std::size_t x = 0; x < width; ++x) {
        std::uint8_t rgb[3];
        CmykToRgb(in + 4 * x, rgb, 1);
        red[x] = linear[rgb[0]];
        green[x] = linear[rgb[1]];
        blue[x] = linear[rgb[2]];
      }
      return;
    case ColorSpaceModel::RGB:
      break;
  }
  if (image.packedRgb) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* p = in + 3 * x;
      red[x] = linear[p[0]];
      green[x] = linear[p[1]];
      blue[x] = linear[p[2]];
      if (layout.alpha) alpha[x] = half(1.0f);
    }
    return;
  }
  const std::array<float, 256>& linearFloat = LinearTable();
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* p = in + 4 * x;
    const std::uint8_t a = p[0];
    if (!layout.alpha || a == 255) {
      red[x] = linear[p[1]];
      green[x] = linear[p[2]];
      blue[x] = linear[p[3]];
      if (layout.alpha) alpha[x] = half(1.0f);
      continue;
    }
    // The bitmap premultiplies the encoded colour; OpenEXR premultiplies
    // linear light, so the colour is linearised on its own first.
    const float coverage = static_cast<float>(a) / 255.0f;
    red[x] = half(linearFloat[Unpremultiply(p[1], a)] * coverage);
    green[x] = half(linearFloat[Unpremultiply(p[2], a)] * coverage);
    blue[x] = half(linearFloat[Unpremultiply(p[3], a)] * coverage);
    alpha[x] = half(coverage);
  }
}

// OpenEXR's own error messages go to standard error unless caught; the
// sink reports failures through its return values instead.
void IgnoreError(exr_const_context_t, exr_result_t, const char*) {}

// Writes at the offsets OpenEXR asks for: chunks go in order, and the table
// of chunk offsets near the start is filled in as the file closes.
std::int64_t WriteToOutput(exr_const_context_t, void* userData, const void* buffer, std::uint64_t size,
                           std::uint64_t offset, exr_stream_error_func_ptr_t) {
  auto& output = *static_cast<ByteOutput*>(userData);
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  const bool ok = offset == output.Size() ? output.Append(data, size) : output.WriteAt(offset, data, size);
  return ok ? static_cast<std::int64_t>(size) : -1;
}

struct ChunkRows {
  const half* samples = nullptr;
  std::size_t count = 0;
};

// The chunk's rows are laid out as the file holds them: OpenEXR's own
// packing, a sample at a time, would cost more than converting them.
exr_result_t PackRows(exr_encode_pipeline_t* encoder) {
  const auto& rows = *static_cast<const ChunkRows*>(encoder->encoding_user_data);
  const std::size_t bytes = rows.count * sizeof(half);
  std::size_t expected = 0;
  for (int c = 0; c < encoder->channel_count; ++c) {
    const exr_coding_channel_info_t& channel = encoder->channels[c];
    expected += static_cast<std::size_t>(channel.width) * static_cast<std::size_t>(channel.height) *
                static_cast<std::size_t>(channel.bytes_per_element);
  }
  if (bytes != expected || encoder->packed_alloc_size < bytes) return EXR_ERR_INVALID_ARGUMENT;
  auto* out = static_cast<std::uint8_t*>(encoder->packed_buffer);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, rows.samples, bytes);
  } else {
    for (std::size_t i = 0; i < rows.count; ++i) {  // the file's halves are little-endian
      const std::uint16_t bits = rows.samples[i].bits();
      out[2 * i] = static_cast<std::uint8_t>(bits);
      out[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
  }
  encoder->packed_bytes = bytes;
  return EXR_ERR_SUCCESS;
}

// The context of one file being written; Finish writes its offset table.
class ExrFile {
 public:
  ExrFile(ByteOutput& output, const PageShape& shape, const Layout& layout, const ImageProperties& properties) {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = IgnoreError;
    init.user_data = &output;
    init.write_fn = WriteToOutput;
    int part = 0;
    // Rec. 709 primaries, D65: those of sRGB.
    const exr_attr_chromaticities_t rec709{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
    ok_ = exr_start_write(&context_, "page.exr", EXR_WRITE_FILE_DIRECTLY, &init) == EXR_ERR_SUCCESS &&
          exr_add_part(context_, nullptr, EXR_STORAGE_SCANLINE, &part) == EXR_ERR_SUCCESS &&
          exr_initialize_required_attr_simple(context_, part, shape.width, shape.height, EXR_COMPRESSION_ZIP) ==
              EXR_ERR_SUCCESS &&
          exr_attr_set_chromaticities(context_, part, "chromaticities", &rec709) == EXR_ERR_SUCCESS;
    for (const char* name : layout.channels) {
      ok_ = ok_ && exr_add_channel(context_, part, name, EXR_PIXEL_HALF, EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1) ==
                       EXR_ERR_SUCCESS;
    }
    if (const auto dpi = GivenResolution(properties)) {
      ok_ = ok_ && exr_attr_set_float(context_, part, "xDensity", static_cast<float>(dpi->x)) == EXR_ERR_SUCCESS &&
            // a pixel's width over its height
            exr_set_pixel_aspect_ratio(context_, part, static_cast<float>(dpi->y / dpi->x)) == EXR_ERR_SUCCESS;
    }
    // Level 4, as files written by OpenEXR's C++ library have it: the
    // default (6) costs a quarter more time for 1 % smaller pages.
    ok_ = ok_ && exr_set_zip_compression_level(context_, part, kZipLevel) == EXR_ERR_SUCCESS &&
          exr_write_header(context_) == EXR_ERR_SUCCESS;
  }
  ~ExrFile() {
    if (encoding_) exr_encoding_destroy(context_, &encoder_);
    if (context_) exr_finish(&context_);
  }
  ExrFile(const ExrFile&) = delete;
  ExrFile& operator=(const ExrFile&) = delete;

  bool ok() const { return ok_; }

  // The chunk of rows from `y` on, as ConvertRow leaves them, `rowValues`
  // samples to a row.
  bool WriteChunk(int y, const half* rows, const Layout& layout, std::size_t rowValues) {
    if (!ok_) return false;
    exr_chunk_info_t chunk{};
    ok_ = exr_write_scanline_chunk_info(context_, 0, y, &chunk) == EXR_ERR_SUCCESS &&
          (encoding_ ? exr_encoding_update(context_, 0, &chunk, &encoder_)
                     : exr_encoding_initialize(context_, 0, &chunk, &encoder_)) == EXR_ERR_SUCCESS;
    if (!ok_) return false;
    const bool first = !encoding_;
    encoding_ = true;
    // Described for OpenEXR's checks; PackRows copies the rows whole.
    const std::size_t width = rowValues / layout.channels.size();
    if (static_cast<std::size_t>(encoder_.channel_count) != layout.channels.size()) return ok_ = false;
    for (int c = 0; c < encoder_.channel_count; ++c) {
      exr_coding_channel_info_t& channel = encoder_.channels[c];
      if (std::strcmp(layout.channels[static_cast<std::size_t>(c)], channel.channel_name) != 0) return ok_ = false;
      channel.user_bytes_per_element = sizeof(half);
      channel.user_data_type = EXR_PIXEL_HALF;
      channel.user_pixel_stride = sizeof(half);
      channel.user_line_stride = static_cast<std::int32_t>(sizeof(half) * rowValues);
      channel.encode_from_ptr = reinterpret_cast<const std::uint8_t*>(rows + static_cast<std::size_t>(c) * width);
    }
    rows_ = {rows, rowValues * static_cast<std::size_t>(chunk.height)};
    encoder_.encoding_user_data = &rows_;
    if (first) {
      ok_ = exr_encoding_choose_default_routines(context_, 0, &encoder_) == EXR_ERR_SUCCESS;
      encoder_.convert_and_pack_fn = PackRows;
    }
    ok_ = ok_ && exr_encoding_run(context_, 0, &encoder_) == EXR_ERR_SUCCESS;
    return ok_;
  }

  // Writes the offset table; false when anything on the way failed.
  bool Finish() {
    if (encoding_) {
      ok_ = exr_encoding_destroy(context_, &encoder_) == EXR_ERR_SUCCESS && ok_;
      encoding_ = false;
    }
    ok_ = exr_finish(&context_) == EXR_ERR_SUCCESS && ok_;
    return ok_;
  }

 private:
  exr_context_t context_ = nullptr;
  exr_encode_pipeline_t encoder_{};  // all zero, as the library's initializer makes it
  ChunkRows rows_;
  bool encoding_ = false;
  bool ok_ = false;
};

// Rows go to the file 16 at a time (ZIP's block), converted to half floats
// in a chunk buffer that bands fill in turn: a band need not end on a block.
class ExrSink final : public RowSink {
 public:
  ExrSink(const PageShape& shape, const ImageProperties& properties, ByteOutput& output)
      : shape_(shape), layout_(LayoutFor(shape)), file_(output, shape_, layout_, properties),
        rowValues_(static_cast<std::size_t>(shape.width) * layout_.channels.size()),
        chunk_(rowValues_ * kRowsPerChunk) {
    if (!file_.ok()) throw std::runtime_error("cannot start the OpenEXR file");
  }

  bool Rows(const PageBitmap& band) override {
    if (failed_ || band.width != shape_.width || next_ + band.height > shape_.height) return Fail();
    for (int r = 0; r < band.height; ++r) {
      const int inChunk = (next_ + r) % kRowsPerChunk;
      ConvertRow(band, layout_, r, chunk_.data() + rowValues_ * static_cast<std::size_t>(inChunk));
      const int row = next_ + r;
      if (inChunk == kRowsPerChunk - 1 || row == shape_.height - 1) {
        if (!file_.WriteChunk(row - inChunk, chunk_.data(), layout_, rowValues_)) return Fail();
      }
    }
    next_ += band.height;
    return true;
  }

  bool Finish() override {
    if (failed_ || next_ != shape_.height) return Fail();
    failed_ = true;  // finished once
    return file_.Finish();
  }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  PageShape shape_;
  Layout layout_;
  ExrFile file_;
  std::size_t rowValues_;
  std::vector<half> chunk_;
  int next_ = 0;
  bool failed_ = false;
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
