#include "GifEncoder.h"

#include <cstddef>
#include <memory>

#include <gif_lib.h>
#include <libimagequant.h>

#include "BitmapRows.h"
#include "PageRows.h"

namespace pictavel::platform {
namespace {

constexpr int kLargestGifSide = 65535;  // sizes are 16-bit fields
constexpr int kPaletteSize = 256;
constexpr std::uint8_t kOpaqueEnough = 128;
// libimagequant's speed 1..10. Its default, 4, takes about 2 s on a letter
// page at 150 dots per inch here; 8 leaves out most refinement passes, takes
// about 0.3 s, and costs about 1 dB of PSNR, which nobody sees on a page.
constexpr int kQuantizerSpeed = 8;

// An image as GIF holds it: palette indices, top row first.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<GifColorType> palette;
  std::vector<GifByteType> indices;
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

struct QuantizerInput {
  const PageBitmap* image;
  bool keepAlpha;
};

// Hands the quantiser one row as straight R G B A. It may ask for a row more
// than once and from several threads; the answer depends on the row alone.
void FeedRow(liq_color rowOut[], int row, int width, void* userInfo) {
  const auto& input = *static_cast<const QuantizerInput*>(userInfo);
  const std::uint8_t* in = BitmapRow(*input.image, row);
  for (int x = 0; x < width; ++x, in += 4) {
    liq_color& out = rowOut[x];
    if (input.image->model == ColorSpaceModel::CMYK) {
      std::uint8_t rgb[3];
      CmykToRgb(in, rgb, 1);
      out = {rgb[0], rgb[1], rgb[2], 255};
    } else if (!input.keepAlpha) {
      out = {in[1], in[2], in[3], 255};  // as composited over black, like the other writers without alpha
    } else if (in[0] < kOpaqueEnough) {
      out = {0, 0, 0, 0};  // every transparent pixel the same, so they share one index
    } else {
      out = {Unpremultiply(in[1], in[0]), Unpremultiply(in[2], in[0]), Unpremultiply(in[3], in[0]), 255};
    }
  }
}

IndexedImage GrayImage(const PageBitmap& image) {
  IndexedImage indexed{image.width, image.height, {}, {}, -1};
  for (int level = 0; level < kPaletteSize; ++level) {
    const auto v = static_cast<GifByteType>(level);
    indexed.palette.push_back({v, v, v});
  }
  indexed.indices.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int r = 0; r < image.height; ++r) {
    const std::uint8_t* row = BitmapRow(image, r);
    std::copy(row, row + image.width, indexed.indices.begin() + static_cast<std::ptrdiff_t>(r) * image.width);
  }
  return indexed;
}

bool QuantizedImage(const PageBitmap& image, bool keepAlpha, IndexedImage& indexed) {
  std::unique_ptr<liq_attr, LiqAttrDeleter> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), kPaletteSize) != LIQ_OK ||
      liq_set_speed(attr.get(), kQuantizerSpeed) != LIQ_OK) {
    return false;
  }
  QuantizerInput input{&image, keepAlpha};
  std::unique_ptr<liq_image, LiqImageDeleter> liqImage(
      liq_image_create_custom(attr.get(), FeedRow, &input, image.width, image.height, 0.0));
  // Pages are white paper: its colour must come out exactly.
  if (!liqImage || liq_image_add_fixed_color(liqImage.get(), liq_color{255, 255, 255, 255}) != LIQ_OK) {
    return false;
  }
  liq_result* rawResult = nullptr;
  if (liq_image_quantize(liqImage.get(), attr.get(), &rawResult) != LIQ_OK) return false;
  std::unique_ptr<liq_result, LiqResultDeleter> result(rawResult);

  indexed.width = image.width;
  indexed.height = image.height;
  indexed.indices.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  std::vector<unsigned char*> rows(static_cast<std::size_t>(image.height));
  for (int r = 0; r < image.height; ++r) {
    rows[static_cast<std::size_t>(r)] = indexed.indices.data() + static_cast<std::ptrdiff_t>(r) * image.width;
  }
  if (liq_write_remapped_image_rows(result.get(), liqImage.get(), rows.data()) != LIQ_OK) return false;

  const liq_palette* palette = liq_get_palette(result.get());
  if (palette == nullptr || palette->count == 0 || palette->count > kPaletteSize) return false;
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    indexed.palette.push_back({c.r, c.g, c.b});
    if (c.a < kOpaqueEnough && indexed.transparentIndex < 0) indexed.transparentIndex = static_cast<int>(i);
  }
  return true;
}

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

// giflib masks the index rows in place, so they are the encoder's own.
bool WriteGif(IndexedImage& indexed, std::vector<std::uint8_t>& out) {
  PadPalette(indexed.palette);
  std::unique_ptr<ColorMapObject, ColorMapDeleter> colorMap(
      GifMakeMapObject(static_cast<int>(indexed.palette.size()), indexed.palette.data()));
  if (!colorMap) return false;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, AppendBytes, &error));
  if (!gif) return false;
  const bool transparent = indexed.transparentIndex >= 0;
  EGifSetGifVersion(gif.get(), transparent);  // the control extension needs GIF89a
  const int background = transparent ? indexed.transparentIndex : 0;
  if (EGifPutScreenDesc(gif.get(), indexed.width, indexed.height, 8, background, colorMap.get()) != GIF_OK) {
    return false;
  }
  if (transparent) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, indexed.transparentIndex};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) {
      return false;
    }
  }
  if (EGifPutImageDesc(gif.get(), 0, 0, indexed.width, indexed.height, false, nullptr) != GIF_OK) return false;
  for (int r = 0; r < indexed.height; ++r) {
    GifByteType* row = indexed.indices.data() + static_cast<std::ptrdiff_t>(r) * indexed.width;
    if (EGifPutLine(gif.get(), row, indexed.width) != GIF_OK) return false;
  }
  // Closing writes the trailer and frees the handle whatever it answers.
  return EGifCloseFile(gif.release(), &error) == GIF_OK;
}

}  // namespace

bool EncodeGIFImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image) || image.width > kLargestGifSide || image.height > kLargestGifSide) return false;
  IndexedImage indexed;
  if (image.model == ColorSpaceModel::Gray) {
    indexed = GrayImage(image);
  } else {
    const bool keepAlpha = properties.hasAlpha && NeedsAlphaChannel(image);
    if (!QuantizedImage(image, keepAlpha, indexed)) return false;
  }
  if (!WriteGif(indexed, out)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace pictavel::platform
