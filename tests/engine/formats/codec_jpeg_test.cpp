// JPEG output of page bitmaps, read back with libjpeg.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>

#include "formats/ImageEncoder.h"
#include "formats/JpegEncoder.h"
#include "support/CodecReaders.h"

namespace {

using codec_readers::OwnedBitmap;
using codec_readers::ReadJpeg;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::EncodeImageToBuffer;
using pictavel::platform::EncodeJPEGToMemory;
using pictavel::platform::ImageProperties;

// Encodes small bitmaps as JPEG and decodes them again to check colours, header fields and
// failures. Most tests go through EncodeImageToBuffer by way of this helper, while a few call
// EncodeJPEGToMemory directly to pass raw pixels and libjpeg colour spaces. JPEG is lossy, so
// samples are compared within a tolerance, but sizes, markers, densities and qualities must match
// exactly. A failed encode is only recorded here, since a gtest ASSERT cannot be used in a
// function that returns a value; the callers stop at their own check of the decoded result.
std::vector<std::uint8_t> EncodeJpeg(const OwnedBitmap& image, const ImageProperties& properties) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(EncodeImageToBuffer(pictavel::ImageType::JPEG, image.bitmap, properties, out));
  return out;
}

ImageProperties Quality(float quality) {
  ImageProperties properties;
  properties.lossyCompressionQuality = quality;
  properties.dpiWidth = 72.0f;
  properties.dpiHeight = 72.0f;
  return properties;
}

// Compares as many samples as expected holds, so actual must point at no fewer than that.
void ExpectNear(const std::uint8_t* actual, const std::vector<int>& expected, int tolerance) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
  }
}

TEST(JpegEncoder, RgbPageKeepsColoursSizeAndDensity) {
  // Left half red, right half blue; the halves meet on a block edge.
  OwnedBitmap image(ColorSpaceModel::RGB, 32, 16, {255, 255, 0, 0});
  // x = 16 is a multiple of 8 and of 16, so no block mixes red and blue even if the chroma is
  // stored at half size.
  for (int y = 0; y < 16; ++y) {
    for (int x = 16; x < 32; ++x) image.SetPixel(x, y, {255, 0, 0, 255});
  }
  ImageProperties properties = Quality(0.95f);
  properties.dpiWidth = 300.0f;
  properties.dpiHeight = 300.0f;
  const auto decoded = ReadJpeg(EncodeJpeg(image, properties));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 32);
  EXPECT_EQ(decoded->height, 16);
  EXPECT_EQ(decoded->components, 3);
  // This is the colour space inside the file; the samples checked below have been converted back
  // to RGB.
  EXPECT_EQ(decoded->jpegColorSpace, JCS_YCbCr);
  EXPECT_TRUE(decoded->sawJfif);
  // Unit 1 in the JFIF header means dots per inch.
  EXPECT_EQ(decoded->densityUnit, 1);
  EXPECT_EQ(decoded->xDensity, 300);
  EXPECT_EQ(decoded->yDensity, 300);
  // Pixels (4, 4) and (28, 12) lie well away from the colour edge, where lossy coding would blur
  // them. Samples are packed three to a pixel, so the first starts at (4 * 32 + 4) * 3 = 396.
  ExpectNear(&decoded->samples[(4 * 32 + 4) * 3], {255, 0, 0}, 8);
  ExpectNear(&decoded->samples[(12 * 32 + 28) * 3], {0, 0, 255}, 8);
}

TEST(JpegEncoder, GrayPageStaysGray) {
  OwnedBitmap image(ColorSpaceModel::Gray, 16, 16, {200});
  // The dark row stays inside the top blocks, rows 0 to 7. The sample checked at (8, 8) belongs to
  // another block and is not disturbed by it.
  for (int x = 0; x < 16; ++x) image.SetPixel(x, 0, {20});
  const auto decoded = ReadJpeg(EncodeJpeg(image, Quality(0.9f)));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->components, 1);
  EXPECT_EQ(decoded->jpegColorSpace, JCS_GRAYSCALE);
  EXPECT_NEAR(decoded->samples[8 * 16 + 8], 200, 4);
}

// Adobe-marker CMYK JPEGs are read as inverted, so the file holds 255 - ink.
TEST(JpegEncoder, CmykPageIsStoredInvertedWithAnAdobeMarker) {
  const std::vector<int> inks = {200, 30, 0, 90};
  OwnedBitmap image(ColorSpaceModel::CMYK, 16, 16, {200, 30, 0, 90});
  const auto decoded = ReadJpeg(EncodeJpeg(image, Quality(0.95f)));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->jpegColorSpace, JCS_CMYK);
  EXPECT_TRUE(decoded->sawAdobe);
  ASSERT_EQ(decoded->components, 4);
  const std::uint8_t* stored = &decoded->samples[(8 * 16 + 8) * 4];
  // Undoes the inversion before comparing: ink 200 is stored as about 55, and ink 0 as about 255.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(255 - stored[i], inks[i], 3) << "ink " << i;
}

TEST(JpegEncoder, EncodeToMemoryInvertsOnlyWhenAsked) {
  const std::vector<std::uint8_t> gray(8 * 8, 40);
  const auto plain = ReadJpeg(EncodeJPEGToMemory(8, 8, gray.data(), 1, JCS_GRAYSCALE, 72, 72, 100));
  // The last argument asks for inversion, so 40 becomes 255 - 40 = 215. A flat block at quality
  // 100 keeps the error within 2.
  const auto inverted = ReadJpeg(EncodeJPEGToMemory(8, 8, gray.data(), 1, JCS_GRAYSCALE, 72, 72, 100, true));
  ASSERT_TRUE(plain && inverted);
  EXPECT_NEAR(plain->samples[0], 40, 2);
  EXPECT_NEAR(inverted->samples[0], 215, 2);
}

struct QualityCase {
  std::optional<float> quality;
  int expected;
};

class JpegQuality : public testing::TestWithParam<QualityCase> {};

// The quantisation tables in the file tell which libjpeg quality wrote it.
TEST_P(JpegQuality, LossyQualityBecomesTruncatedPercent) {
  // The pixels do not matter here, since only the quantisation table is examined.
  OwnedBitmap image(ColorSpaceModel::RGB, 8, 8, {255, 128, 128, 128});
  ImageProperties properties;
  properties.lossyCompressionQuality = GetParam().quality;
  const auto decoded = ReadJpeg(EncodeJpeg(image, properties));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(codec_readers::JpegQualityOf(decoded->lumaQuantTable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, JpegQuality,
                         testing::Values(QualityCase{0.8f, 80}, QualityCase{0.7999f, 79}, QualityCase{0.5f, 50},
                                         QualityCase{1.0f, 100}, QualityCase{1.7f, 100}, QualityCase{0.0f, 1},
                                         QualityCase{std::nullopt, 80}));

struct DensityCase {
  std::optional<float> dpiWidth;
  std::optional<float> dpiHeight;
  int x;
  int y;
};

class JpegDensity : public testing::TestWithParam<DensityCase> {};

TEST_P(JpegDensity, ResolutionBecomesTruncatedDotsPerInch) {
  OwnedBitmap image(ColorSpaceModel::Gray, 8, 8, {128});
  ImageProperties properties;
  properties.dpiWidth = GetParam().dpiWidth;
  properties.dpiHeight = GetParam().dpiHeight;
  const auto decoded = ReadJpeg(EncodeJpeg(image, properties));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->densityUnit, 1);
  EXPECT_EQ(decoded->xDensity, GetParam().x);
  EXPECT_EQ(decoded->yDensity, GetParam().y);
}

// Fractions are dropped, so 150.9 gives 150. A missing height takes the width's value, and 72 is
// used when both are missing. A million is held at 65535, the most a 16-bit JFIF density field can
// store.
INSTANTIATE_TEST_SUITE_P(Table, JpegDensity,
                         testing::Values(DensityCase{300.0f, 300.0f, 300, 300}, DensityCase{150.9f, 200.5f, 150, 200},
                                         DensityCase{600.0f, std::nullopt, 600, 600},
                                         DensityCase{std::nullopt, std::nullopt, 72, 72},
                                         DensityCase{1.0e6f, 1.0e6f, 65535, 65535}));

struct BadInput {
  const char* name;
  int width;
  int height;
  int components;
  // A plain int, so that the table can also pass a value such as 99 that is no libjpeg colour
  // space.
  int colorSpace;
};

class JpegFailure : public testing::TestWithParam<BadInput> {};

// Library errors end in an empty result: no exit(), no message on stderr.
TEST_P(JpegFailure, FailsCleanlyAndQuietly) {
  const BadInput& input = GetParam();
  // The absolute value keeps a width of -8 from turning into a huge unsigned size. Four bytes per
  // pixel cover the largest component count, and no case has more than one row.
  const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::abs(input.width)) * 4, 0);
  // libjpeg's default error handler prints to stderr and ends the process, which would take the
  // whole test program with it. The capture has to start before the call, and GetCapturedStderr
  // both ends it and returns the text.
  testing::internal::CaptureStderr();
  const auto bytes =
      EncodeJPEGToMemory(input.width, input.height, pixels.data(), input.components, input.colorSpace, 72, 72, 80);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(bytes.empty());
}

// libjpeg accepts at most 65500 pixels a side, so 65501 is the first width to fail. The mismatch
// case pairs three components with JCS_EXT_ARGB, which needs four.
INSTANTIATE_TEST_SUITE_P(Table, JpegFailure,
                         testing::Values(BadInput{"WiderThanJpegAllows", 70000, 1, 4, JCS_EXT_ARGB},
                                         BadInput{"JustOverTheLimit", 65501, 1, 1, JCS_GRAYSCALE},
                                         BadInput{"ComponentsDoNotFitColourSpace", 8, 1, 3, JCS_EXT_ARGB},
                                         BadInput{"UnknownColourSpace", 8, 1, 3, 99},
                                         BadInput{"ZeroHeight", 8, 0, 1, JCS_GRAYSCALE},
                                         BadInput{"NegativeWidth", -8, 1, 1, JCS_GRAYSCALE}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(JpegEncoder, LargestWidthStillEncodes) {
  // The other side of the limit tested with 65501: one gray row of exactly 65500 bytes must still
  // encode.
  const std::vector<std::uint8_t> row(65500, 255);
  EXPECT_FALSE(EncodeJPEGToMemory(65500, 1, row.data(), 1, JCS_GRAYSCALE, 72, 72, 80).empty());
}

TEST(JpegEncoder, PageTooWideForJpegFailsThePage) {
  // The bitmap itself is valid, so the refusal comes from the JPEG limit and has to reach the
  // caller of EncodeImageToBuffer as false.
  OwnedBitmap image(ColorSpaceModel::RGB, 70000, 1, {255, 255, 255, 255});
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(EncodeImageToBuffer(pictavel::ImageType::JPEG, image.bitmap, Quality(0.8f), out));
}

}  // namespace
