// The encoder table as a whole: which identifiers have an encoder, input
// checks shared by all, and what an independent reader (ImageMagick) makes
// of the files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/ImageEncoder.h"
#include "support/CodecReaders.h"
#include "support/Fixtures.h"

namespace {

using codec_readers::OwnedBitmap;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::EncodeImageToBuffer;
using pictavel::platform::HasImageEncoder;
using pictavel::platform::ImageProperties;
using pictavel::platform::PageBitmap;

const char* const kIdentifiers[] = {"public.jpeg", "public.png", "public.tiff"};
const ColorSpaceModel kModels[] = {ColorSpaceModel::Gray, ColorSpaceModel::RGB, ColorSpaceModel::CMYK};

// What the engine passes for a page at 300 dots per inch.
ImageProperties PageProperties() {
  ImageProperties properties;
  properties.hasAlpha = true;
  properties.dpiWidth = 300.0f;
  properties.dpiHeight = 300.0f;
  properties.tiffCompression = 5;
  properties.lossyCompressionQuality = 0.8f;
  return properties;
}

TEST(ImageEncoder, IdentifiersMustMatchExactly) {
  for (const char* identifier : kIdentifiers) EXPECT_TRUE(HasImageEncoder(identifier)) << identifier;
  for (const char* identifier : {"PUBLIC.PNG", "public.png ", "public", "com.example.no-such-type", ""}) {
    EXPECT_FALSE(HasImageEncoder(identifier)) << identifier;
    OwnedBitmap image(ColorSpaceModel::RGB, 2, 2, {255, 0, 0, 0});
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(EncodeImageToBuffer(identifier, image.bitmap, PageProperties(), out)) << identifier;
  }
}

TEST(ImageEncoder, UnreadableBitmapsAreRefused) {
  std::vector<std::uint8_t> pixels(64, 255);
  const PageBitmap bad[] = {
      {nullptr, 2, 2, 8, ColorSpaceModel::RGB},
      {pixels.data(), 0, 2, 8, ColorSpaceModel::RGB},
      {pixels.data(), 2, -1, 8, ColorSpaceModel::RGB},
      {pixels.data(), 2, 2, 7, ColorSpaceModel::RGB},  // rows shorter than two pixels
      {pixels.data(), 2, 2, 8, static_cast<ColorSpaceModel>(7)},
  };
  for (const char* identifier : kIdentifiers) {
    for (const PageBitmap& image : bad) {
      std::vector<std::uint8_t> out;
      EXPECT_FALSE(EncodeImageToBuffer(identifier, image, PageProperties(), out)) << identifier;
    }
  }
}

// Padding at the end of each row is never part of the image.
TEST(ImageEncoder, PaddedRowsEncodeLikePackedRows) {
  for (const char* identifier : kIdentifiers) {
    for (ColorSpaceModel model : kModels) {
      const std::vector<std::uint8_t> pixel =
          model == ColorSpaceModel::Gray ? std::vector<std::uint8_t>{90} : std::vector<std::uint8_t>{200, 10, 90, 150};
      OwnedBitmap packed(model, 9, 5, pixel);
      OwnedBitmap padded(model, 9, 5, pixel, 7);
      packed.SetPixel(8, 4, std::vector<std::uint8_t>(4, 255));
      padded.SetPixel(8, 4, std::vector<std::uint8_t>(4, 255));
      std::vector<std::uint8_t> fromPacked;
      std::vector<std::uint8_t> fromPadded;
      ASSERT_TRUE(EncodeImageToBuffer(identifier, packed.bitmap, PageProperties(), fromPacked));
      ASSERT_TRUE(EncodeImageToBuffer(identifier, padded.bitmap, PageProperties(), fromPadded));
      EXPECT_EQ(fromPacked, fromPadded) << identifier << " model " << static_cast<int>(model);
    }
  }
}

struct IdentifyCase {
  const char* identifier;
  ColorSpaceModel model;
  const char* expected;  // identify's '%w %h %[channels] %x %U' in inches
};

std::string CaseName(const testing::TestParamInfo<IdentifyCase>& info) {
  static const char* const kModelNames[] = {"Gray", "Rgb", "Cmyk"};
  return std::string(info.param.identifier + std::strlen("public.")) + kModelNames[static_cast<int>(info.param.model)];
}

class IndependentReader : public testing::TestWithParam<IdentifyCase> {};

TEST_P(IndependentReader, ReadsSizeChannelsAndResolution) {
  const IdentifyCase& c = GetParam();
  fixtures::TempDir dir;
  OwnedBitmap image(c.model, 21, 13, std::vector<std::uint8_t>(4, 255));
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(EncodeImageToBuffer(c.identifier, image.bitmap, PageProperties(), out));
  const auto file = dir.path() / "page";
  codec_readers::WriteBytes(file, out);
  const auto described = codec_readers::RunCommand("identify -units PixelsPerInch -format '%w %h %[channels] %x %U' '" +
                                                   file.string() + "' 2>&1");
  ASSERT_TRUE(described);
  EXPECT_EQ(*described, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IndependentReader,
    testing::Values(IdentifyCase{"public.jpeg", ColorSpaceModel::RGB, "21 13 srgb 300 PixelsPerInch"},
                    IdentifyCase{"public.jpeg", ColorSpaceModel::Gray, "21 13 gray 300 PixelsPerInch"},
                    IdentifyCase{"public.jpeg", ColorSpaceModel::CMYK, "21 13 cmyk 300 PixelsPerInch"},
                    IdentifyCase{"public.png", ColorSpaceModel::RGB, "21 13 srgb 300 PixelsPerInch"},
                    IdentifyCase{"public.png", ColorSpaceModel::Gray, "21 13 gray 300 PixelsPerInch"},
                    IdentifyCase{"public.tiff", ColorSpaceModel::RGB, "21 13 srgb 300 PixelsPerInch"},
                    IdentifyCase{"public.tiff", ColorSpaceModel::CMYK, "21 13 cmyk 300 PixelsPerInch"}),
    CaseName);

TEST(IndependentReader, JpegQualityEstimateMatches) {
  fixtures::TempDir dir;
  OwnedBitmap image(ColorSpaceModel::RGB, 16, 16, {255, 30, 60, 90});
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(EncodeImageToBuffer("public.jpeg", image.bitmap, PageProperties(), out));
  codec_readers::WriteBytes(dir.path() / "page.jpg", out);
  EXPECT_EQ(codec_readers::RunCommand("identify -format '%Q' '" + (dir.path() / "page.jpg").string() + "'"),
            std::optional<std::string>("80"));
}

}  // namespace
