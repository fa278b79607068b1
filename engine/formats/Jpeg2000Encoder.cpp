#include "formats/Jpeg2000Encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include <openjpeg.h>

#include "formats/io/BitmapRows.h"
#include "formats/EncoderProperties.h"
#include "formats/Jp2OutputStream.h"
#include "formats/io/PageRows.h"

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
Layout LayoutFor(const PageShape& shape, bool hasAlpha) {
  if (shape.model == ColorSpaceModel::Gray) return {1, OPJ_CLRSPC_GRAY, AlphaRows::Drop};
  if (hasAlpha && shape.model == ColorSpaceModel::RGB && !shape.knownOpaque) {
    return {4, OPJ_CLRSPC_SRGB, AlphaRows::Straight};
  }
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

// OpenJPEG's working memory for a page of `width` pixels in tiles of `side`:
// one tile's, and the strip of rows that waits for a row of tiles to fill.
std::uint64_t EncoderBytes(int side, int width, int components) {
  const auto s = static_cast<std::uint64_t>(side);
  const auto n = static_cast<std::uint64_t>(components);
  return s * s * kTileBytesPerSample * n + s * static_cast<std::uint64_t>(width) * n;
}

std::uint64_t TileCount(int side, const PageShape& shape) {
  return static_cast<std::uint64_t>((shape.width + side - 1) / side) *
         static_cast<std::uint64_t>((shape.height + side - 1) / side);
}

// The smallest tile side whose tile numbers (16 bits) do not run out; zero
// when even the largest tiles are too many.
int SmallestTileSide(const PageShape& shape) {
  int side = kSmallestTileSide;
  while (TileCount(side, shape) > 65535 && side < kLargestTileSide) side *= 2;
  return TileCount(side, shape) > 65535 ? 0 : side;
}

// The side of the square tiles: the largest power of two up to 1024 whose
// working memory takes at most half the budget, and no smaller than tile
// numbers allow. Zero when no side fits the page in the budget.
int TileSide(const PageShape& shape, const ImageProperties& properties, int components) {
  const int smallest = SmallestTileSide(shape);
  if (smallest == 0) return 0;
  const std::uint64_t budget = properties.workingMemory;
  if (budget == 0) return kLargestTileSide;
  int side = kLargestTileSide;
  while (side > smallest && EncoderBytes(side, shape.width, components) > budget / 2) side /= 2;
  return EncoderBytes(side, shape.width, components) > budget ? 0 : side;
}

struct TileRect {
  int x0, y0, width, height;
};

// The samples of one tile, one component after the other, as opj_write_tile
// takes them. `row(y, first, count)`: `count` interleaved pixels of the
// tile row's row `y` from pixel `first` on.
template <typename RowSource>
void PlanarTile(RowSource&& row, const TileRect& tile, int components, std::vector<std::uint8_t>& planes) {
  const std::size_t plane = static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height);
  planes.resize(plane * static_cast<std::size_t>(components));
  for (int r = 0; r < tile.height; ++r) {
    const std::uint8_t* pixels = row(r, tile.x0, tile.width);
    const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(tile.width);
    for (int c = 0; c < components; ++c) {
      std::uint8_t* out = planes.data() + plane * static_cast<std::size_t>(c) + rowStart;
      for (int x = 0; x < tile.width; ++x) out[x] = pixels[static_cast<std::size_t>(x * components + c)];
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

void SetCompression(opj_cparameters_t& parameters, float quality, const PageShape& image, const Layout& layout,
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

void RecordError(const char*, void* failed) { *static_cast<bool*>(failed) = true; }
void DropMessage(const char*, void*) {}

// Rows arrive in order and wait in a strip one tile high; each full strip
// goes to OpenJPEG a tile at a time, left to right. Rows of a band that
// holds a whole strip go straight from the band, so a page given whole
// needs no strip at all.
class Jp2Sink final : public RowSink {
 public:
  Jp2Sink(const PageShape& shape, const Layout& layout, int tileSide, const ImageProperties& properties,
          ByteOutput& output)
      : shape_(shape), layout_(layout), tileSide_(tileSide), properties_(properties),
        stream_(output, GivenResolution(properties)) {}

  bool Start(float quality) {
    std::array<opj_image_cmptparm_t, 4> componentParameters{};
    for (int c = 0; c < layout_.components; ++c) {
      opj_image_cmptparm_t& component = componentParameters[static_cast<std::size_t>(c)];
      component.dx = 1;
      component.dy = 1;
      component.w = static_cast<OPJ_UINT32>(shape_.width);
      component.h = static_cast<OPJ_UINT32>(shape_.height);
      component.prec = 8;
      component.sgnd = 0;
    }
    // The samples go in tile by tile (opj_write_tile), so the image holds
    // no sample arrays of its own.
    image_.reset(opj_image_tile_create(static_cast<OPJ_UINT32>(layout_.components), componentParameters.data(),
                                       layout_.colorSpace));
    if (!image_) return false;
    image_->x0 = 0;
    image_->y0 = 0;
    image_->x1 = static_cast<OPJ_UINT32>(shape_.width);
    image_->y1 = static_cast<OPJ_UINT32>(shape_.height);
    if (layout_.alpha == AlphaRows::Straight) image_->comps[3].alpha = 1;  // opacity, not premultiplied

    opj_cparameters_t parameters;
    SetCompression(parameters, quality, shape_, layout_, tileSide_);
    // The JP2 codec writes the file's boxes around the codestream itself.
    codec_.reset(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec_ || stream_.Stream() == nullptr) return false;
    opj_set_error_handler(codec_.get(), RecordError, &failed_);
    opj_set_warning_handler(codec_.get(), DropMessage, nullptr);
    opj_set_info_handler(codec_.get(), DropMessage, nullptr);
    return opj_setup_encoder(codec_.get(), &parameters, image_.get()) &&
           opj_start_compress(codec_.get(), image_.get(), stream_.Stream()) && !failed_;
  }

  bool Rows(const PageBitmap& band) override {
    if (failed_ || band.width != shape_.width || band.model != shape_.model ||
        band.packedRgb != shape_.packedRgb ||
        band.height > shape_.height - stripTop_ - stripFilled_) {
      return Fail();
    }
    PageRows rows(band, layout_.alpha, ColourRows::GrayOrRgb);
    for (int r = 0; r < band.height;) {
      const int stripRows = std::min(tileSide_, shape_.height - stripTop_);
      if (stripFilled_ == 0 && band.height - r >= stripRows) {
        const int first = r;
        if (!WriteStrip(stripRows, [&](int y, int x0, int count) { return rows.Row(first + y, x0, count); })) {
          return Fail();
        }
        r += stripRows;
        continue;
      }
      if (!CopyIntoStrip(rows.Row(r))) return Fail();
      ++r;
      if (stripFilled_ == stripRows) {
        const std::size_t rowBytes = RowBytes();
        const auto fromStrip = [&](int y, int x0, int) {
          return strip_.data() + static_cast<std::size_t>(y) * rowBytes +
                 static_cast<std::size_t>(x0) * static_cast<std::size_t>(layout_.components);
        };
        if (!WriteStrip(stripRows, fromStrip)) return Fail();
      }
    }
    return true;
  }

  int RowsTakenWhole() const override { return tileSide_; }

  bool Finish() override {
    if (failed_ || stripTop_ != shape_.height) return Fail();
    std::vector<std::uint8_t>().swap(planes_);
    std::vector<std::uint8_t>().swap(strip_);
    if (!opj_end_compress(codec_.get(), stream_.Stream()) || failed_ || !stream_.Complete()) return Fail();
    return true;
  }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::size_t RowBytes() const {
    return static_cast<std::size_t>(shape_.width) * static_cast<std::size_t>(layout_.components);
  }

  bool CopyIntoStrip(const std::uint8_t* row) {
    const std::size_t rowBytes = RowBytes();
    if (strip_.empty()) strip_.resize(rowBytes * static_cast<std::size_t>(tileSide_));
    std::memcpy(strip_.data() + static_cast<std::size_t>(stripFilled_) * rowBytes, row, rowBytes);
    ++stripFilled_;
    return true;
  }

  // The tiles of the strip at stripTop_, with a stop looked for before each.
  template <typename RowSource>
  bool WriteStrip(int stripRows, RowSource&& row) {
    for (int x0 = 0; x0 < shape_.width; x0 += tileSide_, ++tileIndex_) {
      if (StopRequested(properties_)) return false;
      const TileRect tile{x0, stripTop_, std::min(tileSide_, shape_.width - x0), stripRows};
      PlanarTile(row, tile, layout_.components, planes_);
      if (!opj_write_tile(codec_.get(), tileIndex_, planes_.data(), static_cast<OPJ_UINT32>(planes_.size()),
                          stream_.Stream())) {
        return false;
      }
    }
    stripTop_ += stripRows;
    stripFilled_ = 0;
    return true;
  }

  PageShape shape_;
  Layout layout_;
  int tileSide_;
  ImageProperties properties_;
  // Declared before the codec, which may write to it until destroyed.
  Jp2OutputStream stream_;
  std::unique_ptr<opj_image_t, ImageDeleter> image_;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec_;
  std::vector<std::uint8_t> strip_;
  std::vector<std::uint8_t> planes_;
  int stripTop_ = 0;     // the first row of the strip being filled
  int stripFilled_ = 0;  // rows of it held in strip_
  OPJ_UINT32 tileIndex_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<RowSink> CreateJPEG2000RowSink(const PageShape& shape, const ImageProperties& properties,
                                               ByteOutput& output) {
  const Layout layout = LayoutFor(shape, properties.hasAlpha);
  const int tileSide = TileSide(shape, properties, layout.components);
  if (tileSide == 0) return nullptr;
  const float given = properties.lossyCompressionQuality.value_or(kDefaultQuality);
  auto sink = std::make_unique<Jp2Sink>(shape, layout, tileSide, properties, output);
  if (!sink->Start(std::isnan(given) ? kDefaultQuality : given)) return nullptr;
  return sink;
}

std::string JPEG2000Refusal(const PageShape& shape, const ImageProperties& properties) {
  const int components = LayoutFor(shape, properties.hasAlpha).components;
  if (shape.width <= 0 || shape.height <= 0 || TileSide(shape, properties, components) != 0) return {};
  const int side = SmallestTileSide(shape);
  if (side == 0) return "JPEG 2000 cannot hold a page of " + std::to_string(shape.width) + " x " +
                        std::to_string(shape.height) + " pixels";
  constexpr std::uint64_t kMegabyte = 1 << 20;
  const std::uint64_t needed = EncoderBytes(side, shape.width, components);
  const std::uint64_t tile = EncoderBytes(side, 0, components);
  const std::uint64_t stripRow = static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(components);
  const std::uint64_t widest = properties.workingMemory > tile ? (properties.workingMemory - tile) / stripRow : 0;
  return "encoding JPEG 2000 would need " + std::to_string((needed + kMegabyte - 1) / kMegabyte) +
         " MB for a page " + std::to_string(shape.width) + " pixels wide, over the page memory limit of " +
         std::to_string(properties.workingMemory / kMegabyte) + " MB (pages up to " + std::to_string(widest) +
         " pixels wide fit)";
}

}  // namespace pictavel::platform
