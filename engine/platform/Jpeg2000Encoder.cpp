#include "Jpeg2000Encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include <openjpeg.h>

#include "BitmapRows.h"
#include "EncoderProperties.h"
#include "Jp2ResolutionBox.h"
#include "PageRows.h"

namespace pictavel::platform {
namespace {

constexpr float kDefaultQuality = 0.8f;
constexpr int kMostResolutionLevels = 6;  // OpenJPEG's default: five wavelet decompositions
// The quality scale mapped onto the peak signal-to-noise ratio the encoder
// aims at, in decibels: at the low end text is blurred but readable, at the
// high end differences are hard to find even zoomed in.
constexpr double kLowestPsnr = 26.0;
constexpr double kHighestPsnr = 50.0;

struct Layout {
  int components;
  OPJ_COLOR_SPACE colorSpace;
  AlphaRows alpha;
};

// Gray stays gray; CMYK, which JP2 files hold only through a colour profile,
// becomes RGB.
Layout LayoutFor(const PageBitmap& image, bool hasAlpha) {
  if (image.model == ColorSpaceModel::Gray) return {1, OPJ_CLRSPC_GRAY, AlphaRows::Drop};
  if (hasAlpha && NeedsAlphaChannel(image)) return {4, OPJ_CLRSPC_SRGB, AlphaRows::Straight};
  return {3, OPJ_CLRSPC_SRGB, AlphaRows::Drop};
}

// The page goes to OpenJPEG a tile at a time, so that its working memory
// (32-bit samples, code blocks) is that of one tile whatever the page's
// size, and a stop is seen between tiles.
constexpr int kLargestTileSide = 1024;
constexpr int kSmallestTileSide = 128;
// OpenJPEG's memory for a tile, per sample: the 8-bit samples handed over,
// its 32-bit copy and the code blocks' buffers, with room to spare.
constexpr std::uint64_t kTileBytesPerSample = 16;

// The side of the square tiles: the largest power of two up to 1024 whose
// tile's working memory takes at most half the budget.
int TileSide(const ImageProperties& properties, int components) {
  int side = kLargestTileSide;
  if (properties.workingMemory == 0) return side;
  const auto bytes = [&](int s) {
    return static_cast<std::uint64_t>(s) * static_cast<std::uint64_t>(s) * kTileBytesPerSample *
           static_cast<std::uint64_t>(components);
  };
  while (side > kSmallestTileSide && bytes(side) > properties.workingMemory / 2) side /= 2;
  return side;
}

struct TileRect {
  int x0, y0, width, height;
};

// The samples of one tile, one component after the other, as opj_write_tile
// takes them.
void PlanarTile(PageRows& rows, const TileRect& tile, const Layout& layout, std::vector<std::uint8_t>& planes) {
  const std::size_t plane = static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height);
  planes.resize(plane * static_cast<std::size_t>(layout.components));
  for (int r = 0; r < tile.height; ++r) {
    const std::uint8_t* row = rows.Row(tile.y0 + r, tile.x0, tile.width);
    const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(tile.width);
    for (int c = 0; c < layout.components; ++c) {
      std::uint8_t* out = planes.data() + plane * static_cast<std::size_t>(c) + rowStart;
      for (int x = 0; x < tile.width; ++x) out[x] = row[static_cast<std::size_t>(x * layout.components + c)];
    }
  }
}

// Every resolution level halves the image; the smallest must keep a pixel.
int ResolutionLevels(int width, int height) {
  const int side = std::min(width, height);
  int levels = 1;
  while (levels < kMostResolutionLevels && (side >> levels) > 0) ++levels;
  return levels;
}

void SetCompression(opj_cparameters_t& parameters, float quality, const PageBitmap& image, const Layout& layout,
                    int tileSide) {
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.numresolution = ResolutionLevels(std::min(image.width, tileSide), std::min(image.height, tileSide));
  parameters.tile_size_on = OPJ_TRUE;
  parameters.cp_tdx = tileSide;
  parameters.cp_tdy = tileSide;
  parameters.tcp_mct = layout.components >= 3 ? 1 : 0;  // decorrelate the colours
  if (quality >= 1.0f) {
    parameters.irreversible = 0;
    parameters.cp_disto_alloc = 1;
    parameters.tcp_rates[0] = 0.0f;  // no rate limit: every bit kept
    return;
  }
  const double q = std::clamp(static_cast<double>(quality), 0.0, 1.0);
  parameters.irreversible = 1;
  parameters.cp_fixed_quality = 1;
  parameters.tcp_distoratio[0] = static_cast<float>(kLowestPsnr + q * (kHighestPsnr - kLowestPsnr));
}

struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};

// The encoded file as it grows; OpenJPEG seeks back to fill in box lengths.
struct MemoryStream {
  std::vector<std::uint8_t>* bytes;
  std::uint64_t position = 0;
};

OPJ_SIZE_T WriteBytes(void* buffer, OPJ_SIZE_T size, void* userData) {
  auto& stream = *static_cast<MemoryStream*>(userData);
  const std::uint64_t end = stream.position + size;
  try {
    if (end > stream.bytes->size()) stream.bytes->resize(end);
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
  std::memcpy(stream.bytes->data() + stream.position, buffer, size);
  stream.position = end;
  return size;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* userData) {
  auto& stream = *static_cast<MemoryStream*>(userData);
  if (count < 0 && static_cast<std::uint64_t>(-count) > stream.position) return -1;
  stream.position += static_cast<std::uint64_t>(count);  // unsigned wrap-around moves backwards
  return count;
}

OPJ_BOOL SeekTo(OPJ_OFF_T offset, void* userData) {
  if (offset < 0) return OPJ_FALSE;
  static_cast<MemoryStream*>(userData)->position = static_cast<std::uint64_t>(offset);
  return OPJ_TRUE;
}

void RecordError(const char*, void* failed) { *static_cast<bool*>(failed) = true; }
void DropMessage(const char*, void*) {}

bool Encode(const PageBitmap& image, const Layout& layout, float quality, int tileSide,
            const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  std::array<opj_image_cmptparm_t, 4> componentParameters{};
  for (int c = 0; c < layout.components; ++c) {
    opj_image_cmptparm_t& component = componentParameters[static_cast<std::size_t>(c)];
    component.dx = 1;
    component.dy = 1;
    component.w = static_cast<OPJ_UINT32>(image.width);
    component.h = static_cast<OPJ_UINT32>(image.height);
    component.prec = 8;
    component.sgnd = 0;
  }
  // The samples go in tile by tile (opj_write_tile), so they need not be
  // widened to OpenJPEG's 32-bit sample arrays first.
  std::unique_ptr<opj_image_t, ImageDeleter> opjImage(opj_image_tile_create(
      static_cast<OPJ_UINT32>(layout.components), componentParameters.data(), layout.colorSpace));
  if (!opjImage) return false;
  opjImage->x0 = 0;
  opjImage->y0 = 0;
  opjImage->x1 = static_cast<OPJ_UINT32>(image.width);
  opjImage->y1 = static_cast<OPJ_UINT32>(image.height);
  if (layout.alpha == AlphaRows::Straight) opjImage->comps[3].alpha = 1;  // opacity, not premultiplied

  opj_cparameters_t parameters;
  SetCompression(parameters, quality, image, layout, tileSide);
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return false;
  bool failed = false;
  opj_set_error_handler(codec.get(), RecordError, &failed);
  opj_set_warning_handler(codec.get(), DropMessage, nullptr);
  opj_set_info_handler(codec.get(), DropMessage, nullptr);
  if (!opj_setup_encoder(codec.get(), &parameters, opjImage.get())) return false;

  MemoryStream memory{&out};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!stream) return false;
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_write_function(stream.get(), WriteBytes);
  opj_stream_set_skip_function(stream.get(), SkipBytes);
  opj_stream_set_seek_function(stream.get(), SeekTo);

  if (!opj_start_compress(codec.get(), opjImage.get(), stream.get())) return false;
  PageRows rows(image, layout.alpha, ColourRows::GrayOrRgb);
  std::vector<std::uint8_t> planes;
  OPJ_UINT32 index = 0;
  for (int y0 = 0; y0 < image.height; y0 += tileSide) {
    for (int x0 = 0; x0 < image.width; x0 += tileSide, ++index) {
      if (StopRequested(properties)) return false;
      const TileRect tile{x0, y0, std::min(tileSide, image.width - x0), std::min(tileSide, image.height - y0)};
      PlanarTile(rows, tile, layout, planes);
      if (!opj_write_tile(codec.get(), index, planes.data(), static_cast<OPJ_UINT32>(planes.size()), stream.get())) {
        return false;
      }
    }
  }
  return opj_end_compress(codec.get(), stream.get()) && !failed;
}

}  // namespace

bool EncodeJPEG2000Image(const PageBitmap& image, const ImageProperties& properties,
                         std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  const Layout layout = LayoutFor(image, properties.hasAlpha);
  // Tile numbers are 16-bit: a page needing more tiles takes larger ones.
  int tileSide = TileSide(properties, layout.components);
  const auto tiles = [&](int side) {
    return static_cast<std::uint64_t>((image.width + side - 1) / side) *
           static_cast<std::uint64_t>((image.height + side - 1) / side);
  };
  while (tiles(tileSide) > 65535 && tileSide < kLargestTileSide) tileSide *= 2;
  if (tiles(tileSide) > 65535) return false;

  const float quality = properties.lossyCompressionQuality.value_or(kDefaultQuality);
  bool encoded = Encode(image, layout, std::isnan(quality) ? kDefaultQuality : quality, tileSide, properties, out);
  if (encoded) {
    if (const auto dpi = GivenResolution(properties)) encoded = InsertJp2ResolutionBox(out, *dpi);
  }
  if (!encoded) out.clear();
  return encoded;
}

}  // namespace pictavel::platform
