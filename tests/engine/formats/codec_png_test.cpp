// PNG output of page bitmaps, read back from the chunks and through libpng.
#include <gtest/gtest.h>

#include <png.h>

#include "formats/ImageEncoder.h"
#include "support/CodecReaders.h"
#include "support/ImageTypeText.h"

namespace {

using codec_readers::OwnedBitmap;
using codec_readers::PngReadBack;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::ImageProperties;

PngReadBack EncodeAndRead(const OwnedBitmap& image, const ImageProperties& properties) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::PNG, image.bitmap, properties, out));
  auto decoded = codec_readers::ReadPng(out);
  EXPECT_TRUE(decoded);
  return decoded.value_or(PngReadBack{});
}

ImageProperties Alpha(bool hasAlpha) {
  ImageProperties properties;
  properties.hasAlpha = hasAlpha;
  return properties;
}

std::vector<std::uint8_t> FirstPixel(const PngReadBack& png) {
  return {png.samples.begin(), png.samples.begin() + png.channels};
}

struct PixelCase {
  ColorSpaceModel model;
  bool hasAlpha;
  std::vector<std::uint8_t> pixel;  // as the bitmap holds it
  int colorType;
  std::vector<std::uint8_t> stored;  // as the PNG holds it
};

class PngPixels : public testing::TestWithParam<PixelCase> {};

TEST_P(PngPixels, SamplesAreStoredInPngLayout) {
  const PixelCase& c = GetParam();
  const PngReadBack png = EncodeAndRead(OwnedBitmap(c.model, 3, 2, c.pixel), Alpha(c.hasAlpha));
  EXPECT_EQ(png.width, 3);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colorType, c.colorType);
  EXPECT_EQ(FirstPixel(png), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngPixels,
    testing::Values(
        // A R G B premultiplied -> R G B A straight: 64 * (65280 / 128) / 256 = 127.
        PixelCase{ColorSpaceModel::RGB, true, {128, 64, 32, 128}, PNG_COLOR_TYPE_RGB_ALPHA, {127, 63, 255, 128}},
        // An opaque page needs no alpha channel: nothing a reader shows changes.
        PixelCase{ColorSpaceModel::RGB, true, {255, 10, 20, 30}, PNG_COLOR_TYPE_RGB, {10, 20, 30}},
        PixelCase{ColorSpaceModel::RGB, true, {0, 0, 0, 0}, PNG_COLOR_TYPE_RGB_ALPHA, {0, 0, 0, 0}},
        PixelCase{ColorSpaceModel::RGB, false, {255, 10, 20, 30}, PNG_COLOR_TYPE_RGB, {10, 20, 30}},
        PixelCase{ColorSpaceModel::Gray, true, {77}, PNG_COLOR_TYPE_GRAY, {77}},
        // No ink is white; full cyan keeps green and blue; half black halves all.
        PixelCase{ColorSpaceModel::CMYK, false, {0, 0, 0, 0}, PNG_COLOR_TYPE_RGB, {255, 255, 255}},
        PixelCase{ColorSpaceModel::CMYK, false, {255, 0, 0, 0}, PNG_COLOR_TYPE_RGB, {0, 255, 255}},
        PixelCase{ColorSpaceModel::CMYK, true, {0, 0, 255, 128}, PNG_COLOR_TYPE_RGB, {127, 127, 0}}));

TEST(PngEncoder, EveryRowIsWrittenInOrder) {
  OwnedBitmap image(ColorSpaceModel::RGB, 4, 3, {255, 0, 0, 0});
  image.SetPixel(3, 0, {255, 1, 2, 3});
  image.SetPixel(0, 2, {255, 4, 5, 6});
  const PngReadBack png = EncodeAndRead(image, Alpha(true));
  ASSERT_EQ(png.samples.size(), 4u * 3u * 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.samples.begin() + 9, png.samples.begin() + 12),
            (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<std::uint8_t>(png.samples.begin() + 24, png.samples.begin() + 27),
            (std::vector<std::uint8_t>{4, 5, 6}));
}

struct CompressionCase {
  const char* label;
  bool smallerFiles;
  std::uint64_t workingMemory;  // 0: none given
};

class PngCompression : public testing::TestWithParam<CompressionCase> {};

// Rows are filtered one by one (none, left, above) and compressed a slice of
// rows at a time; whatever the filter and the compressor, the decoded
// samples must be the bitmap's own.
TEST_P(PngCompression, FilteredRowsDecodeToTheOriginal) {
  ImageProperties properties = Alpha(true);
  properties.smallerFiles = GetParam().smallerFiles;
  properties.workingMemory = GetParam().workingMemory;
  for (ColorSpaceModel model : {ColorSpaceModel::RGB, ColorSpaceModel::Gray}) {
    // Tall enough for the RGB rows to fill several slices.
    const int w = 97, h = 2000;
    OwnedBitmap image(model, w, h, model == ColorSpaceModel::Gray ? std::vector<std::uint8_t>{255}
                                                                  : std::vector<std::uint8_t>{255, 255, 255, 255});
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = static_cast<std::uint8_t>(seed >> 24);
        const auto ramp = static_cast<std::uint8_t>(x * 2 + y);
        // Blank rows, repeated rows, smooth ramps and noise, by band.
        std::uint8_t v = y < 5 ? 255 : y < 15 ? static_cast<std::uint8_t>(x * 3) : y < 28 ? ramp : noise;
        if (model == ColorSpaceModel::Gray) image.SetPixel(x, y, {v});
        else image.SetPixel(x, y, {255, v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v ^ 0x5A)});
      }
    }
    const PngReadBack png = EncodeAndRead(image, properties);
    ASSERT_EQ(png.width, w);
    ASSERT_EQ(png.height, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* in = image.bitmap.data + y * image.bitmap.bytesPerRow +
                                 x * (model == ColorSpaceModel::Gray ? 1 : 4);
        const std::uint8_t* out = &png.samples[(static_cast<std::size_t>(y) * w + x) * png.channels];
        if (model == ColorSpaceModel::Gray) {
          ASSERT_EQ(out[0], in[0]) << x << "," << y;
        } else {
          ASSERT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{in[1], in[2], in[3]})) << x << "," << y;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngCompression,
    testing::Values(CompressionCase{"Fast", false, 0},
                    // The page held whole, or streamed when it would not fit.
                    CompressionCase{"SmallWhole", true, 0}, CompressionCase{"SmallStreamed", true, 64 * 1024}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(PngEncoder, ResolutionIsRecordedInPixelsPerMetre) {
  OwnedBitmap image(ColorSpaceModel::Gray, 2, 2, {0});
  ImageProperties properties;
  properties.dpiWidth = 300.0f;
  properties.dpiHeight = 150.0f;
  const PngReadBack png = EncodeAndRead(image, properties);
  ASSERT_TRUE(png.hasPhys);
  EXPECT_EQ(png.physUnit, PNG_RESOLUTION_METER);
  EXPECT_EQ(png.physX, 11811u);  // 300 / 0.0254 = 11811.02
  EXPECT_EQ(png.physY, 5906u);   // 150 / 0.0254 = 5905.51
}

TEST(PngEncoder, NoResolutionNoPhysChunk) {
  OwnedBitmap image(ColorSpaceModel::Gray, 2, 2, {0});
  EXPECT_FALSE(EncodeAndRead(image, ImageProperties{}).hasPhys);
}

}  // namespace
