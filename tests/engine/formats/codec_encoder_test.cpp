// The encoder table as a whole: which types have an encoder, input
// checks shared by all, and what an independent reader (ImageMagick) makes
// of the files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/ImageEncoder.h"
#include "support/CodecReaders.h"
#include "support/Fixtures.h"
#include "support/ImageTypeText.h"

namespace {

using codec_readers::OwnedBitmap;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::EncodeImageToBuffer;
using pictavel::platform::HasImageEncoder;
using pictavel::platform::ImageProperties;
using pictavel::platform::PageBitmap;

const pictavel::ImageType kTypes[] = {pictavel::ImageType::JPEG, pictavel::ImageType::PNG, pictavel::ImageType::TIFF};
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

// Codes outside the table, and types without a writer, have no encoder.
TEST(ImageEncoder, OnlyTypesWithAWriterEncode) {
  for (pictavel::ImageType type : kTypes) EXPECT_TRUE(HasImageEncoder(type)) << type;
  for (int code : {0, -1, 24, 99, 17, 20, 22}) {
    const auto type = static_cast<pictavel::ImageType>(code);
    EXPECT_FALSE(HasImageEncoder(type)) << type;
    OwnedBitmap image(ColorSpaceModel::RGB, 2, 2, {255, 0, 0, 0});
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(EncodeImageToBuffer(type, image.bitmap, PageProperties(), out)) << type;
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
  for (pictavel::ImageType type : kTypes) {
    for (const PageBitmap& image : bad) {
      std::vector<std::uint8_t> out;
      EXPECT_FALSE(EncodeImageToBuffer(type, image, PageProperties(), out)) << type;
    }
  }
}

// Padding at the end of each row is never part of the image.
TEST(ImageEncoder, PaddedRowsEncodeLikePackedRows) {
  for (pictavel::ImageType type : kTypes) {
    for (ColorSpaceModel model : kModels) {
      const std::vector<std::uint8_t> pixel =
          model == ColorSpaceModel::Gray ? std::vector<std::uint8_t>{90} : std::vector<std::uint8_t>{200, 10, 90, 150};
      OwnedBitmap packed(model, 9, 5, pixel);
      OwnedBitmap padded(model, 9, 5, pixel, 7);
      packed.SetPixel(8, 4, std::vector<std::uint8_t>(4, 255));
      padded.SetPixel(8, 4, std::vector<std::uint8_t>(4, 255));
      std::vector<std::uint8_t> fromPacked;
      std::vector<std::uint8_t> fromPadded;
      ASSERT_TRUE(EncodeImageToBuffer(type, packed.bitmap, PageProperties(), fromPacked));
      ASSERT_TRUE(EncodeImageToBuffer(type, padded.bitmap, PageProperties(), fromPadded));
      EXPECT_EQ(fromPacked, fromPadded) << type << " model " << static_cast<int>(model);
    }
  }
}

struct IdentifyCase {
  pictavel::ImageType type;
  ColorSpaceModel model;
  const char* expected;  // identify's '%w %h %[channels] %x %U' in inches
};

std::string CaseName(const testing::TestParamInfo<IdentifyCase>& info) {
  static const char* const kModelNames[] = {"Gray", "Rgb", "Cmyk"};
  return std::string(pictavel::FindImageFormat(info.param.type)->names[0]) +
         kModelNames[static_cast<int>(info.param.model)];
}

class IndependentReader : public testing::TestWithParam<IdentifyCase> {};

TEST_P(IndependentReader, ReadsSizeChannelsAndResolution) {
  const IdentifyCase& c = GetParam();
  fixtures::TempDir dir;
  OwnedBitmap image(c.model, 21, 13, std::vector<std::uint8_t>(4, 255));
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(EncodeImageToBuffer(c.type, image.bitmap, PageProperties(), out));
  const auto file = dir.path() / "page";
  codec_readers::WriteBytes(file, out);
  const auto described = codec_readers::RunCommand("identify -units PixelsPerInch -format '%w %h %[channels] %x %U' '" +
                                                   file.string() + "' 2>&1");
  ASSERT_TRUE(described);
  EXPECT_EQ(*described, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IndependentReader,
    testing::Values(IdentifyCase{pictavel::ImageType::JPEG, ColorSpaceModel::RGB, "21 13 srgb 300 PixelsPerInch"},
                    IdentifyCase{pictavel::ImageType::JPEG, ColorSpaceModel::Gray, "21 13 gray 300 PixelsPerInch"},
                    IdentifyCase{pictavel::ImageType::JPEG, ColorSpaceModel::CMYK, "21 13 cmyk 300 PixelsPerInch"},
                    IdentifyCase{pictavel::ImageType::PNG, ColorSpaceModel::RGB, "21 13 srgb 300 PixelsPerInch"},
                    IdentifyCase{pictavel::ImageType::PNG, ColorSpaceModel::Gray, "21 13 gray 300 PixelsPerInch"},
                    IdentifyCase{pictavel::ImageType::TIFF, ColorSpaceModel::RGB, "21 13 srgb 300 PixelsPerInch"},
                    IdentifyCase{pictavel::ImageType::TIFF, ColorSpaceModel::CMYK, "21 13 cmyk 300 PixelsPerInch"}),
    CaseName);

TEST(IndependentReader, JpegQualityEstimateMatches) {
  fixtures::TempDir dir;
  OwnedBitmap image(ColorSpaceModel::RGB, 16, 16, {255, 30, 60, 90});
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(EncodeImageToBuffer(pictavel::ImageType::JPEG, image.bitmap, PageProperties(), out));
  codec_readers::WriteBytes(dir.path() / "page.jpg", out);
  EXPECT_EQ(codec_readers::RunCommand("identify -format '%Q' '" + (dir.path() / "page.jpg").string() + "'"),
            std::optional<std::string>("80"));
}

}  // namespace
