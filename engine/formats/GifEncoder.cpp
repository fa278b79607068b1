#include "formats/GifEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>

#include <gif_lib.h>
#include <libimagequant.h>

#include "formats/io/BitmapRows.h"
#include "formats/io/PageRows.h"

namespace pictavel::platform {
namespace {

constexpr int kLargestGifSide = 65535;  // sizes are 16-bit fields
constexpr int kPaletteSize = 256;
constexpr std::uint8_t kOpaqueEnough = 128;
// libimagequant's speed 1..10. Its default, 4, takes about 2 s on a letter
// page at 150 dots per inch here; 8 leaves out most refinement passes, takes
// about 0.3 s, and costs about 1 dB of PSNR, which nobody sees on a page.
constexpr int kQuantizerSpeed = 8;

// The palette comes from a sample of at most this many pixels (every n-th
// pixel of every n-th row), and rows are mapped onto it this many pixels at
// a time: the quantiser's working memory (16 bytes a pixel and more) stays
// the same whatever the page's size. A page's colours are few and large;
// the sample finds them.
// Staying under 4,194,304 pixels also keeps libimagequant (2.17) out of the
// mode in which it converts rows one at a time, where each image mapped
// loses a buffer of 32 bytes per pixel of width.
constexpr std::int64_t kLargestPieceOfPixels = 1 << 20;
constexpr std::int64_t kSmallestPieceOfPixels = 1 << 16;
// The quantiser's memory per pixel of the sample or of a block: its
// floating-point pixels, the dithering error rows and the histogram, with
// room to spare.
constexpr std::uint64_t kQuantizerBytesPerPixel = 32;

// Pixels of the sample and of each block, so that either takes at most a
// quarter of the budget.
std::int64_t PiecePixels(const ImageProperties& properties) {
  if (properties.workingMemory == 0) return kLargestPieceOfPixels;
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(properties.workingMemory / 4 / kQuantizerBytesPerPixel),
                                  kSmallestPieceOfPixels, kLargestPieceOfPixels);
}

// The palette and how to get each row's indices.
struct Palette {
  std::vector<GifColorType> colors;
  int transparentIndex = -1;  // none
};

struct LiqAttrDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct LiqImageDeleter {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct LiqResultDeleter {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};
struct LiqHistogramDeleter {
  void operator()(liq_histogram* histogram) const { liq_histogram_destroy(histogram); }
};

// The quantiser's view of the page: rows top, top + step, ... and in each
// every step-th pixel.
struct QuantizerInput {
  const PageBitmap* image;
  bool keepAlpha;
  int step = 1;
  int top = 0;
};

liq_color StraightColor(const std::uint8_t* in, const QuantizerInput& input) {
  if (input.image->model == ColorSpaceModel::CMYK) {
    std::uint8_t rgb[3];
    CmykToRgb(in, rgb, 1);
    return {rgb[0], rgb[1], rgb[2], 255};
  }
  if (input.image->packedRgb) return {in[0], in[1], in[2], 255};
  if (!input.keepAlpha) return {in[1], in[2], in[3], 255};  // as composited over black, like the other writers without alpha
  if (in[0] < kOpaqueEnough) return {0, 0, 0, 0};  // every transparent pixel the same, so they share one index
  return {Unpremultiply(in[1], in[0]), Unpremultiply(in[2], in[0]), Unpremultiply(in[3], in[0]), 255};
}

// Hands the quantiser one row as straight R G B A. It may ask for a row more
// than once and from several threads; the answer depends on the row alone.
void FeedRow(liq_color rowOut[], int row, int width, void* userInfo) {
  const auto& input = *static_cast<const QuantizerInput*>(userInfo);
  const std::uint8_t* in = BitmapRow(*input.image, input.top + row * input.step);
  const std::size_t stride = static_cast<std::size_t>(BytesPerPixel(*input.image)) * input.step;
  for (int x = 0; x < width; ++x, in += stride) rowOut[x] = StraightColor(in, input);
}

int Abort(void* stop) { return StopRequested(*static_cast<const ImageProperties*>(stop)) ? 0 : 1; }

class Quantizer {
 public:
  Quantizer(const PageBitmap& image, bool keepAlpha, const ImageProperties& properties)
      : image_(image), keepAlpha_(keepAlpha), properties_(properties) {}

  // Chooses the palette from a sample of the page.
  bool Choose(Palette& palette) {
    attr_.reset(liq_attr_create());
    if (!attr_ || liq_set_max_colors(attr_.get(), kPaletteSize) != LIQ_OK ||
        liq_set_speed(attr_.get(), kQuantizerSpeed) != LIQ_OK) {
      return false;
    }
    liq_attr_set_progress_callback(attr_.get(), [](float, void* stop) { return Abort(stop); },
                                   const_cast<ImageProperties*>(&properties_));
    const double pixels = static_cast<double>(image_.width) * static_cast<double>(image_.height);
    const double samplePixels = static_cast<double>(PiecePixels(properties_));
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(pixels / samplePixels))));
    QuantizerInput sample{&image_, keepAlpha_, step, 0};
    std::unique_ptr<liq_image, LiqImageDeleter> sampleImage(liq_image_create_custom(
        attr_.get(), FeedRow, &sample, (image_.width + step - 1) / step, (image_.height + step - 1) / step, 0.0));
    std::unique_ptr<liq_histogram, LiqHistogramDeleter> histogram(liq_histogram_create(attr_.get()));
    if (!sampleImage || !histogram || liq_histogram_add_image(histogram.get(), attr_.get(), sampleImage.get()) != LIQ_OK) {
      return false;
    }
    // Pages are white paper: its colour must come out exactly.
    if (liq_histogram_add_fixed_color(histogram.get(), liq_color{255, 255, 255, 255}, 0.0) != LIQ_OK) return false;
    liq_result* rawResult = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr_.get(), &rawResult) != LIQ_OK) return false;
    result_.reset(rawResult);
    liq_result_set_progress_callback(result_.get(), [](float, void* stop) { return Abort(stop); },
                                     const_cast<ImageProperties*>(&properties_));

    const liq_palette* entries = liq_get_palette(result_.get());
    if (entries == nullptr || entries->count == 0 || entries->count > kPaletteSize) return false;
    for (unsigned i = 0; i < entries->count; ++i) {
      const liq_color& c = entries->entries[i];
      palette.colors.push_back({c.r, c.g, c.b});
      if (c.a < kOpaqueEnough && palette.transparentIndex < 0) palette.transparentIndex = static_cast<int>(i);
    }
    return true;
  }

  // The indices of rows [top, top + count), mapped onto the palette.
  bool Map(int top, int count, std::vector<GifByteType>& indices) {
    QuantizerInput block{&image_, keepAlpha_, 1, top};
    std::unique_ptr<liq_image, LiqImageDeleter> blockImage(
        liq_image_create_custom(attr_.get(), FeedRow, &block, image_.width, count, 0.0));
    if (!blockImage) return false;
    std::vector<unsigned char*> rows(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
      rows[static_cast<std::size_t>(r)] = indices.data() + static_cast<std::ptrdiff_t>(r) * image_.width;
    }
    return liq_write_remapped_image_rows(result_.get(), blockImage.get(), rows.data()) == LIQ_OK;
  }

 private:
  const PageBitmap& image_;
  bool keepAlpha_;
  const ImageProperties& properties_;
  std::unique_ptr<liq_attr, LiqAttrDeleter> attr_;
  std::unique_ptr<liq_result, LiqResultDeleter> result_;
};

// GIF colour tables hold a power of two entries, at least two.
void PadPalette(std::vector<GifColorType>& palette) {
  std::size_t size = 2;
  while (size < palette.size()) size *= 2;
  palette.resize(size, GifColorType{0, 0, 0});
}

int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    return 0;  // giflib reports the short write
  }
  return length;
}

struct GifCloser {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
struct ColorMapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Fills the indices of rows [top, top + count), `width` to a row.
using IndexRows = std::function<bool(int top, int count, std::vector<GifByteType>& indices)>;

bool WriteGif(int width, int height, Palette palette, const IndexRows& indexRows, const ImageProperties& properties,
              std::vector<std::uint8_t>& out) {
  PadPalette(palette.colors);
  std::unique_ptr<ColorMapObject, ColorMapDeleter> colorMap(
      GifMakeMapObject(static_cast<int>(palette.colors.size()), palette.colors.data()));
  if (!colorMap) return false;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, AppendBytes, &error));
  if (!gif) return false;
  const bool transparent = palette.transparentIndex >= 0;
  EGifSetGifVersion(gif.get(), transparent);  // the control extension needs GIF89a
  const int background = transparent ? palette.transparentIndex : 0;
  if (EGifPutScreenDesc(gif.get(), width, height, 8, background, colorMap.get()) != GIF_OK) return false;
  if (transparent) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, palette.transparentIndex};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) {
      return false;
    }
  }
  if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) != GIF_OK) return false;
  const int blockRows = static_cast<int>(std::clamp<std::int64_t>(PiecePixels(properties) / width, 1, height));
  std::vector<GifByteType> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(blockRows));
  for (int top = 0; top < height; top += blockRows) {
    if (StopRequested(properties)) return false;
    const int count = std::min(blockRows, height - top);
    if (!indexRows(top, count, indices)) return false;
    // giflib masks the rows in place; they are the encoder's own.
    for (int r = 0; r < count; ++r) {
      if (EGifPutLine(gif.get(), indices.data() + static_cast<std::ptrdiff_t>(r) * width, width) != GIF_OK) {
        return false;
      }
    }
  }
  // Closing writes the trailer and frees the handle whatever it answers.
  return EGifCloseFile(gif.release(), &error) == GIF_OK;
}

}  // namespace

bool EncodeGIFImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image) || image.width > kLargestGifSide || image.height > kLargestGifSide) return false;
  bool written = false;
  if (image.model == ColorSpaceModel::Gray) {
    Palette grays;
    for (int level = 0; level < kPaletteSize; ++level) {
      const auto v = static_cast<GifByteType>(level);
      grays.colors.push_back({v, v, v});
    }
    written = WriteGif(image.width, image.height, std::move(grays),
                       [&image](int top, int count, std::vector<GifByteType>& indices) {
                         for (int r = 0; r < count; ++r) {
                           const std::uint8_t* row = BitmapRow(image, top + r);
                           std::copy(row, row + image.width,
                                     indices.begin() + static_cast<std::ptrdiff_t>(r) * image.width);
                         }
                         return true;
                       },
                       properties, out);
  } else {
    Quantizer quantizer(image, properties.hasAlpha && NeedsAlphaChannel(image), properties);
    Palette palette;
    written = quantizer.Choose(palette) &&
              WriteGif(image.width, image.height, std::move(palette),
                       [&quantizer](int top, int count, std::vector<GifByteType>& indices) {
                         return quantizer.Map(top, count, indices);
                       },
                       properties, out);
  }
  if (!written) out.clear();
  return written;
}

}  // namespace pictavel::platform
