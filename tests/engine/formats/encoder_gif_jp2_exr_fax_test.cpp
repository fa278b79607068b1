// The writers over codec libraries (GIF, JPEG 2000, OpenEXR, fax): real
// pages converted end to end and read back by readers that share no code
// with ours (Pillow, and for OpenEXR a reader of the test's own) and by the
// formats' own tools; plus transparency and thresholds, which no corpus page
// brings.
#include <gtest/gtest.h>

#include <cmath>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sstream>
#include <string>
#include <vector>

#include "pictavel/ImageConversion.h"
#include "formats/ImageEncoder.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"
#include "support/ImageTypeText.h"

namespace {

namespace fs = std::filesystem;
using codec_readers::OwnedBitmap;
using codec_readers::RunCommand;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;
using pictavel::ColorModel;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::ImageProperties;

// A photo, coloured shapes and text; a US letter page, 425 x 550 pixels at
// 50 dots per inch.
constexpr const char* kPage = "images-two-sizes.pdf";
constexpr int kDpi = 50;

std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  quoted.append(path.string()).push_back('\'');
  return quoted;
}

// Page 1 converted by the engine; the path of the one file it wrote.
fs::path ConvertPage(const TempDir& dir, pictavel::ImageType type, pictavel::ColorModel colorModel, double quality = 0.8) {
  Request request(Corpus(kPage), dir.path(), type, kDpi);
  request.Pages(1, 1, 0);
  request.record.options.colorModel = colorModel;
  request.record.options.compressionQuality = quality;
  EXPECT_EQ(request.Run(), 1);
  const auto files = dir.Files();
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? fs::path() : dir.path() / files.front();
}

// What tests/support/image_probe.py prints: the file's description
// and either its differences from a reference or its pixels.
struct Probe {
  std::string description;
  double meanDifference = -1;
  int largestDifference = -1;
  std::vector<std::string> pixels;
};

Probe RunProbe(const fs::path& file, const std::string& option) {
  const auto output = RunCommand("/usr/bin/python3 " PICTAVEL_SOURCE_DIR "/tests/support/image_probe.py " +
                                 Quoted(file) + " " + option + " 2>&1");
  Probe probe;
  std::istringstream lines(output.value_or("probe failed"));
  std::getline(lines, probe.description);
  std::string second;
  std::getline(lines, second);
  std::istringstream values(second);
  if (option == "--pixels") {
    for (std::string pixel; values >> pixel;) probe.pixels.push_back(pixel);
  } else {
    values >> probe.meanDifference >> probe.largestDifference;
  }
  return probe;
}

struct PageCase {
  const char* label;
  pictavel::ImageType type;
  pictavel::ColorModel colorModel;
  double quality;
  const char* description;  // image_probe's first line
  double meanBelow;         // per sample, against the page written as PNG
  int largestAtMost;
  const char* tool;                 // the format's own reader, run on the file
  std::vector<std::string> toolSays;  // lines its output holds
};

class LibraryWriterPage : public testing::TestWithParam<PageCase> {};

TEST_P(LibraryWriterPage, ReadsBackAsTheRenderedPage) {
  const PageCase& c = GetParam();
  TempDir dir;
  TempDir referenceDir;
  const fs::path file = ConvertPage(dir, c.type, c.colorModel, c.quality);
  const fs::path reference = ConvertPage(referenceDir, pictavel::ImageType::PNG, c.colorModel);
  const Probe probe = RunProbe(file, Quoted(reference));
  EXPECT_EQ(probe.description, c.description);
  EXPECT_GE(probe.meanDifference, 0.0);
  EXPECT_LT(probe.meanDifference, c.meanBelow);
  EXPECT_LE(probe.largestDifference, c.largestAtMost);
  const std::string said = RunCommand(std::string(c.tool) + " " + Quoted(file) + " 2>&1").value_or("");
  for (const std::string& line : c.toolSays) EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
}

using Says = std::vector<std::string>;
const Says kFaxTags = {"Image Width: 425 Image Length: 550", "Bits/Sample: 1", "Compression Scheme: CCITT Group 4",
                       "Photometric Interpretation: min-is-white", "FillOrder: msb-to-lsb", "Rows/Strip: 550",
                       "Resolution: 50, 50 pixels/inch", "Subfile Type: multi-page document (2 = 0x2)",
                       "Page Number: 0-1"};
const Says kExrTags = {"compression (type compression): zip", "dataWindow (type box2i): (0 0) - (424 549)",
                       "xDensity (type float): 50", "pixelAspectRatio (type float): 1"};

// Bounds: GIF dithers its palette, so single samples may be far off while the
// page stays within about a level on average; a white page turned grey, as
// giflib's own quantiser does, would be off by 7 everywhere. JPEG 2000 at
// quality 0.8 keeps about 45 dB. OpenEXR's half floats keep every 8-bit
// level. The fax page is the PNG page thresholded, but for pixels whose luma
// lies within rounding of the threshold (a miss costs 255).
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryWriterPage,
    testing::Values(
        PageCase{"GifRgb", pictavel::ImageType::GIF, ColorModel::RGB, 0.8, "425 550 P - GIF87a:none", 1.5, 255,
                 "identify -format '%m %w %h %[pixel:p{1,1}]'", {"GIF 425 550 srgb(255,255,255)"}},
        PageCase{"GifGray", pictavel::ImageType::GIF, ColorModel::Gray, 0.8, "425 550 L - GIF87a:none", 0.001, 0,
                 "identify -format '%m %w %h'", {"GIF 425 550"}},
        PageCase{"Jpeg2000Rgb", pictavel::ImageType::JPEG2000, ColorModel::RGB, 0.8, "425 550 RGB 50.00,50.00 -", 1.2,
                 64, "opj_dump -i", {"numcomps=3", "qmfbid=0", "mct=1"}},
        PageCase{"Jpeg2000Lossless", pictavel::ImageType::JPEG2000, ColorModel::RGB, 1.0, "425 550 RGB 50.00,50.00 -",
                 0.001, 0, "opj_dump -i", {"numcomps=3", "qmfbid=1"}},
        PageCase{"Jpeg2000Gray", pictavel::ImageType::JPEG2000, ColorModel::Gray, 1.0, "425 550 L 50.00,50.00 -", 0.001,
                 0, "opj_dump -i", {"numcomps=1", "qmfbid=1"}},
        PageCase{"Jpeg2000Cmyk", pictavel::ImageType::JPEG2000, ColorModel::CMYK, 1.0, "425 550 RGB 50.00,50.00 -",
                 0.001, 0, "opj_dump -i", {"numcomps=3", "qmfbid=1"}},
        PageCase{"ExrRgb", pictavel::ImageType::OpenEXR, ColorModel::RGB, 0.8, "425 550 BGR - half", 0.05, 1,
                 "exrheader", kExrTags},
        PageCase{"ExrGray", pictavel::ImageType::OpenEXR, ColorModel::Gray, 0.8, "425 550 Y - half", 0.05, 1,
                 "exrheader", kExrTags},
        PageCase{"FaxRgb", pictavel::ImageType::Fax, ColorModel::RGB, 0.8, "425 550 1 50.00,50.00 -", 0.5, 255,
                 "tiffinfo", kFaxTags},
        PageCase{"FaxGray", pictavel::ImageType::Fax, ColorModel::Gray, 0.8, "425 550 1 50.00,50.00 -", 0.001, 0,
                 "tiffinfo", kFaxTags}),
    [](const auto& test) { return std::string(test.param.label); });

// Four pixels, A R G B premultiplied: clear, mostly clear, half covered
// (straight 127 63 255) and opaque white.
OwnedBitmap TranslucentRow() {
  OwnedBitmap image(ColorSpaceModel::RGB, 4, 1, {0, 0, 0, 0});
  image.SetPixel(1, 0, {100, 50, 50, 50});
  image.SetPixel(2, 0, {128, 64, 32, 128});
  image.SetPixel(3, 0, {255, 255, 255, 255});
  return image;
}

ImageProperties Properties(bool hasAlpha, float quality = 0.8f) {
  ImageProperties properties;
  properties.hasAlpha = hasAlpha;
  properties.dpiWidth = 300.0f;
  properties.dpiHeight = 150.0f;
  properties.lossyCompressionQuality = quality;
  return properties;
}

Probe EncodeAndProbe(pictavel::ImageType type, const OwnedBitmap& image, const ImageProperties& properties) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pictavel::platform::EncodeImageToBuffer(type, image.bitmap, properties, out)) << type;
  TempDir dir;
  const fs::path file = dir.path() / "image";
  codec_readers::WriteBytes(file, out);
  return RunProbe(file, "--pixels");
}

using Pixels = std::vector<std::string>;

const pictavel::ImageType kTypes[] = {pictavel::ImageType::GIF, pictavel::ImageType::JPEG2000, pictavel::ImageType::OpenEXR, pictavel::ImageType::Fax};

// Padding at the end of each row is never part of the image, and a bitmap
// whose rows are too short for its pixels is refused.
TEST(LibraryWriters, RowsAreReadWithinTheirPixels) {
  for (pictavel::ImageType type : kTypes) {
    for (ColorSpaceModel model : {ColorSpaceModel::Gray, ColorSpaceModel::RGB, ColorSpaceModel::CMYK}) {
      const std::vector<std::uint8_t> pixel = model == ColorSpaceModel::Gray ? std::vector<std::uint8_t>{90}
                                                                              : std::vector<std::uint8_t>{200, 10, 90, 150};
      OwnedBitmap packed(model, 9, 5, pixel);
      OwnedBitmap padded(model, 9, 5, pixel, 7);
      std::vector<std::uint8_t> fromPacked;
      std::vector<std::uint8_t> fromPadded;
      ASSERT_TRUE(pictavel::platform::EncodeImageToBuffer(type, packed.bitmap, Properties(true), fromPacked));
      ASSERT_TRUE(pictavel::platform::EncodeImageToBuffer(type, padded.bitmap, Properties(true), fromPadded));
      EXPECT_EQ(fromPacked, fromPadded) << type << " model " << static_cast<int>(model);
      pictavel::platform::PageBitmap shortRows = packed.bitmap;
      shortRows.bytesPerRow -= 1;
      EXPECT_FALSE(pictavel::platform::EncodeImageToBuffer(type, shortRows, Properties(true), fromPacked));
      EXPECT_TRUE(fromPacked.empty()) << type;
    }
  }
}

// One pixel of image_probe's --pixels output as numbers.
std::vector<double> Floats(const std::string& pixel) {
  std::vector<double> values;
  std::istringstream in(pixel);
  for (std::string value; std::getline(in, value, ',');) values.push_back(std::stod(value));
  return values;
}

// GIF has one transparent index and no partial transparency: pixels less
// than half covered take it, the others show their straight colour.
TEST(LibraryWriters, GifTransparencyIsOneIndexFromTheControlExtension) {
  const Probe probe = EncodeAndProbe(pictavel::ImageType::GIF, TranslucentRow(), Properties(true));
  EXPECT_EQ(probe.description.rfind("4 1 P - GIF89a:", 0), 0u) << probe.description;
  EXPECT_EQ(probe.description.find("none"), std::string::npos) << probe.description;
  ASSERT_EQ(probe.pixels.size(), 4u);
  EXPECT_EQ(probe.pixels[0].substr(probe.pixels[0].rfind(',')), ",0");
  EXPECT_EQ(probe.pixels[1].substr(probe.pixels[1].rfind(',')), ",0");
  // The quantiser works in linear light and may round a colour by a level.
  const std::vector<double> covered = Floats(probe.pixels[2]);
  const std::vector<double> straight = {127, 63, 255, 255};
  ASSERT_EQ(covered.size(), 4u);
  for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(covered[c], straight[c], 1.0) << c;
  EXPECT_EQ(probe.pixels[3], "255,255,255,255");
}

TEST(LibraryWriters, OpaqueGifNamesNoTransparentIndex) {
  OwnedBitmap image(ColorSpaceModel::RGB, 3, 2, {255, 10, 200, 30});
  EXPECT_EQ(EncodeAndProbe(pictavel::ImageType::GIF, image, Properties(true)).description, "3 2 P - GIF87a:none");
}

TEST(LibraryWriters, GifRefusesSidesBeyond16Bits) {
  OwnedBitmap image(ColorSpaceModel::Gray, 65536, 1, {255});
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::GIF, image.bitmap, Properties(true), out));
  EXPECT_TRUE(out.empty());
}

// libimagequant loses a row buffer for every image of more than 4,194,304
// pixels it maps; a long watch of large GIF pages added that up.
TEST(LibraryWriters, LargeGifLeavesNoMemoryBehind) {
#if defined(__SANITIZE_ADDRESS__)
  OwnedBitmap image(ColorSpaceModel::RGB, 2200, 2000, {255, 10, 200, 30});
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::GIF, image.bitmap, Properties(true), out));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
  GTEST_SKIP() << "leaks are found by the AddressSanitizer build";
#endif
}

// Lossless, so the straight colour must come back exactly; the resolution
// box carries both directions.
TEST(LibraryWriters, Jpeg2000KeepsStraightAlphaAndTheResolution) {
  const Probe kept = EncodeAndProbe(pictavel::ImageType::JPEG2000, TranslucentRow(), Properties(true, 1.0f));
  EXPECT_EQ(kept.description, "4 1 RGBA 300.00,150.00 -");
  EXPECT_EQ(kept.pixels, (Pixels{"0,0,0,0", "127,127,127,100", "127,63,255,128", "255,255,255,255"}));
  const Probe dropped = EncodeAndProbe(pictavel::ImageType::JPEG2000, TranslucentRow(), Properties(false, 1.0f));
  EXPECT_EQ(dropped.description, "4 1 RGB 300.00,150.00 -");
}

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// OpenEXR premultiplies linear light: the straight colour is linearised, then
// scaled by the coverage. Channels are stored in name order: A B G R.
TEST(LibraryWriters, ExrAlphaPremultipliesLinearLight) {
  const Probe probe = EncodeAndProbe(pictavel::ImageType::OpenEXR, TranslucentRow(), Properties(false));
  EXPECT_EQ(probe.description, "4 1 ABGR - half");
  ASSERT_EQ(probe.pixels.size(), 4u);
  EXPECT_EQ(Floats(probe.pixels[0]), (std::vector<double>{0, 0, 0, 0}));
  const double coverage = 128.0 / 255.0;
  const std::vector<double> expected = {coverage, SrgbToLinear(1.0) * coverage,
                                        SrgbToLinear(63 / 255.0) * coverage, SrgbToLinear(127 / 255.0) * coverage};
  const std::vector<double> half = Floats(probe.pixels[2]);
  ASSERT_EQ(half.size(), 4u);
  for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(half[c], expected[c], 1e-3) << c;
  EXPECT_EQ(Floats(probe.pixels[3]), (std::vector<double>{1, 1, 1, 1}));
}

TEST(LibraryWriters, ExrRecordsUnequalResolutionsAsPixelAspectRatio) {
  std::vector<std::uint8_t> out;
  OwnedBitmap image(ColorSpaceModel::CMYK, 2, 2, {0, 0, 0, 0});
  ASSERT_TRUE(pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::OpenEXR, image.bitmap, Properties(true), out));
  TempDir dir;
  codec_readers::WriteBytes(dir.path() / "image.exr", out);
  const std::string header = RunCommand("exrheader " + Quoted(dir.path() / "image.exr") + " 2>&1").value_or("");
  EXPECT_NE(header.find("xDensity (type float): 300"), std::string::npos) << header;
  EXPECT_NE(header.find("pixelAspectRatio (type float): 0.5"), std::string::npos) << header;
  EXPECT_EQ(RunProbe(dir.path() / "image.exr", "--pixels").pixels, Pixels(4, "1,1,1"));  // no ink is white
}

struct ThresholdCase {
  const char* label;
  ColorSpaceModel model;
  std::vector<std::vector<std::uint8_t>> pixels;  // as the bitmap holds them
  Pixels read;                                     // black or white, as Pillow reads them
};

class FaxThreshold : public testing::TestWithParam<ThresholdCase> {};

const std::string kBlack = "0,0,0,255";
const std::string kWhite = "255,255,255,255";

TEST_P(FaxThreshold, BlackBelowHalfLuma) {
  const ThresholdCase& c = GetParam();
  OwnedBitmap image(c.model, static_cast<int>(c.pixels.size()), 1, c.pixels.front());
  for (std::size_t x = 0; x < c.pixels.size(); ++x) image.SetPixel(static_cast<int>(x), 0, c.pixels[x]);
  const Probe probe = EncodeAndProbe(pictavel::ImageType::Fax, image, Properties(false));
  EXPECT_EQ(probe.description, std::to_string(c.pixels.size()) + " 1 1 300.00,150.00 -");
  EXPECT_EQ(probe.pixels, c.read);
}

// Transparency is white paper, ink covering 80 % of it is black; luma weighs
// green most and blue least, so green and cyan are light, magenta dark.
INSTANTIATE_TEST_SUITE_P(
    Table, FaxThreshold,
    testing::Values(ThresholdCase{"Gray", ColorSpaceModel::Gray, {{0}, {127}, {128}, {255}},
                                  {kBlack, kBlack, kWhite, kWhite}},
                    ThresholdCase{"Rgb",
                                  ColorSpaceModel::RGB,
                                  {{0, 0, 0, 0}, {255, 0, 255, 0}, {255, 255, 0, 255}, {200, 0, 0, 0}},
                                  {kWhite, kWhite, kBlack, kBlack}},
                    ThresholdCase{"Cmyk", ColorSpaceModel::CMYK,
                                  {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}, {0, 255, 0, 0}},
                                  {kWhite, kBlack, kWhite, kBlack}}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
