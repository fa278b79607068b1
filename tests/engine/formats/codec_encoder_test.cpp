// The encoder table as a whole: which types have an encoder, input
// checks shared by all, and what an independent reader (ImageMagick) makes
// of the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "formats/ImageEncoder.h"
#include "formats/io/RowSink.h"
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

// Runs the encoders behind the format table through checks that do not depend on one file format.
// Each test builds an OwnedBitmap, passes it with the shared PageProperties to
// EncodeImageToBuffer, and judges either the returned flag, the bytes or what ImageMagick's
// identify says. The layout tests need no decoder: they encode the same picture from two memory
// layouts and require equal bytes. The packed R G B test also feeds formats that write in bands
// through a row sink, which takes the page from top to bottom and is finished once at the end.
const pictavel::ImageType kTypes[] = {pictavel::ImageType::JPEG, pictavel::ImageType::PNG, pictavel::ImageType::TIFF};
const ColorSpaceModel kModels[] = {ColorSpaceModel::Gray, ColorSpaceModel::RGB, ColorSpaceModel::CMYK};

// What the engine passes for a page at 300 dots per inch.
ImageProperties PageProperties() {
  ImageProperties properties;
  properties.hasAlpha = true;
  properties.dpiWidth = 300.0f;
  properties.dpiHeight = 300.0f;
  // 5 is the TIFF code for LZW; the TIFF tests read it back as COMPRESSION_LZW.
  properties.tiffCompression = 5;
  // Becomes JPEG quality 80, the number JpegQualityEstimateMatches expects, just as the identify
  // table expects the 300 above. Change them together.
  properties.lossyCompressionQuality = 0.8f;
  return properties;
}

// Codes outside the table, and types without a writer, have no encoder.
TEST(ImageEncoder, OnlyTypesWithAWriterEncode) {
  for (pictavel::ImageType type : kTypes) EXPECT_TRUE(HasImageEncoder(type)) << type;
  for (int code : {0, -1, 24, 99, 17, 20, 22}) {
    const auto type = static_cast<pictavel::ImageType>(code);
    EXPECT_FALSE(HasImageEncoder(type)) << type;
    // The bitmap and the properties are valid, so only the type can be the cause of the refusal.
    OwnedBitmap image(ColorSpaceModel::RGB, 2, 2, {255, 0, 0, 0});
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(EncodeImageToBuffer(type, image.bitmap, PageProperties(), out)) << type;
  }
}

TEST(ImageEncoder, UnreadableBitmapsAreRefused) {
  // 64 bytes are more than the 16 that a 2 by 2 page of four-byte pixels needs, so each entry
  // below is bad through its description alone. Each breaks one rule: no data, no width, negative
  // height, a row of 7 bytes where 2 * 4 = 8 are needed, or an unknown model.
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
      // Gray takes one byte per pixel, the other models four. Read as A R G B this is a
      // translucent pixel whose colours stay below its alpha of 200, as premultiplied data must.
      const std::vector<std::uint8_t> pixel =
          model == ColorSpaceModel::Gray ? std::vector<std::uint8_t>{90} : std::vector<std::uint8_t>{200, 10, 90, 150};
      OwnedBitmap packed(model, 9, 5, pixel);
      // Seven spare bytes per row: a four-byte model has rows of 9 * 4 + 7 = 43 bytes instead of
      // 36.
      OwnedBitmap padded(model, 9, 5, pixel, 7);
      // The bottom right pixel differs from the flat fill and lies behind the padding of all
      // earlier rows, so a writer that steps by width instead of bytesPerRow misses it.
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

// Pages are drawn as packed R G B for every writer; each must write the file
// the same opaque page in A R G B gives, whole and a few rows at a time.
TEST(ImageEncoder, PackedRgbWritesTheFileOfOpaqueArgb) {
  const int w = 61, h = 23;
  OwnedBitmap argb(ColorSpaceModel::RGB, w, h, {255, 255, 255, 255}, 5);
  OwnedBitmap packed(ColorSpaceModel::RGB, w, h, {255, 255, 255, 255}, 5);
  packed.bitmap.packedRgb = true;
  // Rows of 3 * 61 + 7 = 190 bytes fit in the buffer made for four-byte pixels, and the stride
  // differs from the A R G B bitmap's.
  packed.bitmap.bytesPerRow = 3 * w + 7;
  std::uint32_t seed = 99;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A fixed seed and unsigned wrap-around give the same picture on each run. Red and green use
      // the top two bytes because the low bits of such a generator repeat quickly.
      seed = seed * 1664525u + 1013904223u;
      // Noise, a white band and a ramp: the palette, one-bit and lossy
      // writers all have something to choose from.
      const std::uint8_t r = seed >> 24, g = seed >> 16, b = y < 8 ? 255 : x;
      argb.SetPixel(x, y, {255, r, g, b});
      // The offset counts three-byte pixels and the new stride: pixel (2, 1) starts at 190 + 6 =
      // 196.
      std::uint8_t* p = packed.bitmap.data + y * packed.bitmap.bytesPerRow + 3 * x;
      p[0] = r, p[1] = g, p[2] = b;
    }
  }
  // Walks the format table rather than kTypes, so a format that gains an encoder is tested without
  // a change here.
  for (const pictavel::ImageFormat& format : pictavel::ImageFormats()) {
    if (!format.HasEncoder()) continue;
    SCOPED_TRACE(format.type);
    std::vector<std::uint8_t> fromArgb, fromPacked;
    ASSERT_TRUE(EncodeImageToBuffer(format.type, argb.bitmap, PageProperties(), fromArgb));
    ASSERT_TRUE(EncodeImageToBuffer(format.type, packed.bitmap, PageProperties(), fromPacked));
    EXPECT_TRUE(fromArgb == fromPacked);
    if (!format.WritesInBands()) continue;
    const auto inBands = [&](const PageBitmap& image) {
      std::vector<std::uint8_t> bytes;
      pictavel::platform::VectorOutput output(bytes);
      const auto sink = pictavel::platform::CreateRowSink(format.type, pictavel::platform::ShapeOf(image),
                                                          PageProperties(), output);
      bool written = sink != nullptr;
      // With 23 rows the bands start at 0, 4, and so on to 20, and the last holds only min(4, 3) =
      // 3 rows. The first refused band ends the loop.
      for (int top = 0; written && top < h; top += 4) {
        // Copies only the description: width, stride and pixel layout stay, while data and height
        // are narrowed to the band.
        PageBitmap band = image;
        band.data += static_cast<std::size_t>(top) * band.bytesPerRow;
        band.height = std::min(4, h - top);
        written = sink->Rows(band);
      }
      // Finish is reached only if the sink exists and took every band.
      EXPECT_TRUE(written && sink->Finish());
      return bytes;
    };
    // Banded output is compared with banded output, not with the whole-page file above.
    EXPECT_TRUE(inBands(packed.bitmap) == inBands(argb.bitmap));
  }
}

struct IdentifyCase {
  pictavel::ImageType type;
  ColorSpaceModel model;
  const char* expected;  // identify's '%w %h %[channels] %x %U' in inches
};

// Builds the test name from the format's first name and the model. The model's numeric value
// indexes kModelNames, so their orders must agree. The type must be in the format table, and a
// pair of type and model may appear only once because gtest needs unique names.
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
  // Without an extension, identify has to recognise the format from the content.
  const auto file = dir.path() / "page";
  codec_readers::WriteBytes(file, out);
  // Error output is merged into the result, so even a warning from identify makes the exact
  // comparison fail.
  const auto described = codec_readers::RunCommand("identify -units PixelsPerInch -format '%w %h %[channels] %x %U' '" +
                                                   file.string() + "' 2>&1");
  ASSERT_TRUE(described);
  EXPECT_EQ(*described, c.expected);
}

// PNG has no CMYK row because the format has no such colour type; the PNG tests show those pages
// stored as RGB.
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
  // identify estimates the quality from the quantisation tables. A command that gives no result
  // fails this comparison too.
  EXPECT_EQ(codec_readers::RunCommand("identify -format '%Q' '" + (dir.path() / "page.jpg").string() + "'"),
            std::optional<std::string>("80"));
}

}  // namespace
