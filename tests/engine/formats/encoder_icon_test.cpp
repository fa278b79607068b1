// Apple and Windows icons: the page fitted into transparent squares, read
// back with Pillow and icotool, plus the resampling they share.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "formats/ImageEncoder.h"
#include "formats/ImageScaling.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using codec_readers::OwnedBitmap;
using codec_readers::RunCommand;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;
using pictavel::platform::ColorSpaceModel;
using Bytes = std::vector<std::uint8_t>;

namespace {

// ---- Resampling -----------------------------------------------------------

struct ScaleCase {
  const char* label;
  ColorSpaceModel model;
  int width, height;
  Bytes pixels;  // the source, rows packed
  int targetWidth, targetHeight;
  Bytes expected;  // A R G B premultiplied
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.label; }

class Scaling : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scaling, AveragesOrInterpolatesPremultipliedColour) {
  const ScaleCase& c = GetParam();
  Bytes source = c.pixels;
  const pictavel::platform::PageBitmap input{
      source.data(), c.width, c.height,
      static_cast<std::size_t>(c.width) * pictavel::platform::BytesPerPixel(c.model), c.model};
  Bytes target(static_cast<std::size_t>(c.targetWidth) * c.targetHeight * 4, 7);
  const pictavel::platform::PageBitmap output{target.data(), c.targetWidth, c.targetHeight,
                                              static_cast<std::size_t>(c.targetWidth) * 4, ColorSpaceModel::RGB};
  ASSERT_TRUE(pictavel::platform::ScaleBitmap(input, output));
  EXPECT_EQ(target, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scaling,
    testing::Values(
        // Each target pixel is the mean of the 2 x 2 block it covers.
        ScaleCase{"GrayHalved", ColorSpaceModel::Gray, 4, 2,
                  {0, 255, 10, 10,  //
                   255, 0, 30, 30},
                  2, 1, {255, 128, 128, 128, 255, 20, 20, 20}},
        // Three source pixels into two: 1.5 pixels each, the middle one shared.
        ScaleCase{"GrayThreeIntoTwo", ColorSpaceModel::Gray, 3, 1, {0, 90, 180}, 2, 1,
                  {255, 30, 30, 30, 255, 150, 150, 150}},
        // A transparent neighbour lowers the alpha but lends no black: the
        // premultiplied red stays equal to the alpha, i.e. pure red.
        ScaleCase{"TransparencyDoesNotDarken", ColorSpaceModel::RGB, 2, 1, {0, 0, 0, 0, 255, 255, 0, 0}, 1, 1,
                  {128, 128, 0, 0}},
        // Centres line up: targets sit at source positions -0.25, 0.25, 0.75, 1.25.
        ScaleCase{"EnlargedBilinearly", ColorSpaceModel::Gray, 2, 1, {0, 255}, 4, 1,
                  {255, 0, 0, 0, 255, 64, 64, 64, 255, 191, 191, 191, 255, 255, 255, 255}},
        ScaleCase{"CmykBecomesRgb", ColorSpaceModel::CMYK, 1, 1, {255, 0, 0, 0}, 2, 1,
                  {255, 0, 255, 255, 255, 0, 255, 255}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(Scaling, FitsIntoATransparentSquare) {
  OwnedBitmap page(ColorSpaceModel::Gray, 4, 2, {0});
  pictavel::platform::ArgbImage square;
  ASSERT_TRUE(pictavel::platform::FitIntoSquare(page.bitmap, 4, square));
  ASSERT_EQ(square.bitmap.width, 4);
  ASSERT_EQ(square.bitmap.height, 4);
  for (int y = 0; y < 4; ++y) {
    const std::uint8_t alpha = square.pixels[static_cast<std::size_t>(y) * 16];
    EXPECT_EQ(alpha, y == 1 || y == 2 ? 255 : 0) << "row " << y;  // one band above, one below
  }
}

// ---- Whole icons from real pages ---------------------------------------------

struct IconImage {
  int width = 0, height = 0, scale = 0;
  std::string mode;
  int bandAlphaMax = 0, contentAlphaMin = 0;
  double meanDiff = 0;
  int maxDiff = 0;
};

// Pillow's reading of every image in the icon, compared with the page image.
std::vector<IconImage> ReadIconImages(const fs::path& icon, const fs::path& pagePng) {
  const auto output = RunCommand(std::string("/usr/bin/python3 ") + PICTAVEL_SOURCE_DIR +
                                 "/tests/support/icon_images.py '" + icon.string() + "' '" +
                                 pagePng.string() + "'");
  std::vector<IconImage> images;
  if (!output) return images;
  std::istringstream lines(*output);
  IconImage image;
  while (lines >> image.width >> image.height >> image.scale >> image.mode >> image.bandAlphaMax >>
         image.contentAlphaMin >> image.meanDiff >> image.maxDiff) {
    images.push_back(image);
  }
  return images;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t BigEndian32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

struct IconCase {
  const char* label;
  pictavel::ImageType type;
  const char* document;  // a one-page corpus document
  const char* extension;
  std::vector<std::array<int, 3>> images;  // width, height, scale as Pillow lists them
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.label; }

class IconFile : public testing::TestWithParam<IconCase> {};

TEST_P(IconFile, HoldsThePageFittedIntoEverySize) {
  const IconCase& c = GetParam();
  TempDir out;
  Request icon(Corpus(c.document), out.path(), c.type);
  ASSERT_EQ(icon.Run(), 1);
  Request png(Corpus(c.document), out.path(), pictavel::ImageType::PNG);
  ASSERT_EQ(png.Run(), 1);
  const std::string stem = fs::path(c.document).stem().string();
  const fs::path iconPath = out.path() / (stem + c.extension);
  ASSERT_TRUE(fs::exists(iconPath));

  const std::vector<IconImage> images = ReadIconImages(iconPath, out.path() / (stem + ".png"));
  ASSERT_EQ(images.size(), c.images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    SCOPED_TRACE(testing::Message() << "image " << image.width << " x " << image.height);
    EXPECT_EQ((std::array<int, 3>{image.width, image.height, image.scale}), c.images[i]);
    EXPECT_EQ(image.mode, "RGBA");
    EXPECT_EQ(image.bandAlphaMax, 0) << "letterbox bands are fully transparent";
    EXPECT_EQ(image.contentAlphaMin, 255) << "the page itself is opaque";
    // A placement off by one pixel already gives 3 or more on these pages;
    // the rest is the difference between two area-average resamplers.
    EXPECT_LT(image.meanDiff, 1.5) << "largest difference " << image.maxDiff;
  }

  const Bytes file = ReadFile(iconPath);
  if (c.type == pictavel::ImageType::AppleIcon) {
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::memcmp(file.data(), "icns", 4), 0);
    EXPECT_EQ(BigEndian32(file, 4), file.size());
    std::string types;
    for (std::size_t at = 8; at + 8 <= file.size(); at += BigEndian32(file, at + 4)) {
      types.append(reinterpret_cast<const char*>(&file[at]), 4).append(" ");
      ASSERT_GT(BigEndian32(file, at + 4), 8u);
    }
    EXPECT_EQ(types, "ic07 ic08 ic09 ic10 ");
  } else {
    EXPECT_EQ(RunCommand("icotool -l '" + iconPath.string() + "'"),
              "--icon --index=1 --width=16 --height=16 --bit-depth=32 --palette-size=0\n"
              "--icon --index=2 --width=32 --height=32 --bit-depth=32 --palette-size=0\n"
              "--icon --index=3 --width=48 --height=48 --bit-depth=32 --palette-size=0\n"
              "--icon --index=4 --width=256 --height=256 --bit-depth=32 --palette-size=0\n");
    // The directory writes 256 as 0 (one byte), and every entry is a PNG.
    ASSERT_GE(file.size(), 6u + 4 * 16);
    EXPECT_EQ(file[6 + 3 * 16], 0);
    EXPECT_EQ(file[6 + 3 * 16 + 1], 0);
    for (int i = 0; i < 4; ++i) {
      const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
      const std::size_t offset = file[entry + 12] | file[entry + 13] << 8 | file[entry + 14] << 16;
      ASSERT_LT(offset + 8, file.size());
      EXPECT_EQ(std::memcmp(&file[offset], "\x89PNG", 4), 0) << "entry " << i;
    }
  }
}

// alphatrans.pdf is an upright A4 page (bands left and right), babel-logo.ai
// a wide one (bands above and below); both are colourful.
INSTANTIATE_TEST_SUITE_P(
    Corpus, IconFile,
    testing::Values(
        IconCase{"AppleIconUpright", pictavel::ImageType::AppleIcon, "alphatrans.pdf", ".icns",
                 {{128, 128, 1}, {256, 256, 1}, {512, 512, 1}, {1024, 1024, 2}}},
        IconCase{"AppleIconWide", pictavel::ImageType::AppleIcon, "babel-logo.ai", ".icns",
                 {{128, 128, 1}, {256, 256, 1}, {512, 512, 1}, {1024, 1024, 2}}},
        IconCase{"WindowsIconUpright", pictavel::ImageType::WindowsIcon, "alphatrans.pdf", ".ico",
                 {{16, 16, 1}, {32, 32, 1}, {48, 48, 1}, {256, 256, 1}}},
        IconCase{"WindowsIconWide", pictavel::ImageType::WindowsIcon, "babel-logo.ai", ".ico",
                 {{16, 16, 1}, {32, 32, 1}, {48, 48, 1}, {256, 256, 1}}}),
    [](const auto& test) { return std::string(test.param.label); });

// The directory's bits per pixel follow what each PNG really holds, also
// when a square page leaves no transparent band.
TEST(WindowsIcon, DirectoryAgreesWithItsPngs) {
  for (const int width : {8, 5}) {
    OwnedBitmap page(ColorSpaceModel::Gray, width, 8, {90});
    Bytes bytes;
    ASSERT_TRUE(pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::WindowsIcon, page.bitmap, {}, bytes));
    TempDir out;
    const fs::path path = out.path() / "page.ico";
    codec_readers::WriteBytes(path, bytes);
    std::istringstream listing(RunCommand("icotool -l '" + path.string() + "'").value_or(""));
    int entries = 0;
    for (std::string line; std::getline(listing, line); ++entries) {
      const auto at = line.find("--bit-depth=");
      ASSERT_NE(at, std::string::npos) << line;
      const int listed = std::stoi(line.substr(at + 12));
      const int recorded = bytes[6 + 16 * entries + 6] | bytes[6 + 16 * entries + 7] << 8;
      EXPECT_EQ(recorded, listed) << "width " << width << ", entry " << entries;
      if (width != 8) {
        EXPECT_EQ(listed, 32) << "bands need alpha";
      }
    }
    EXPECT_EQ(entries, 4);
  }
}

}  // namespace
