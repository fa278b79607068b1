// The writers of our own (Photoshop, Targa, BMP, SGI, PICT, MacPaint and X
// bitmap): real pages converted end to end and read back by ImageMagick and
// Pillow, whose readers share no code with ours, plus the cases a page from
// the corpus does not reach (transparency, very wide pages, format limits).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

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
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::EncodeImageToBuffer;
using pictavel::platform::ImageProperties;
using Bytes = std::vector<std::uint8_t>;

// A colourful A4 page: 36 dots per inch make it 298 x 421 pixels.
constexpr const char* kPage = "alphatrans.pdf";
constexpr int kDpi = 36;
constexpr int kWidth = 298;
constexpr int kHeight = 421;

std::string Source(const std::string& reader, const fs::path& file) { return "'" + reader + ":" + file.string() + "[0]'"; }

std::string Identify(const std::string& reader, const fs::path& file, const std::string& format,
                     const std::string& units = "PixelsPerInch") {
  return RunCommand("identify -units " + units + " -format '" + format + "' " + Source(reader, file) + " 2>&1")
      .value_or("identify failed");
}

// Pillow's "width height mode": the channels as stored (L, RGB, RGBA, CMYK,
// 1), where ImageMagick 6 reports what it converted them to.
std::string Pillow(const fs::path& file) {
  std::string described =
      RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                 "print(i.width, i.height, i.mode)' '" +
                 file.string() + "' 2>&1")
          .value_or("Pillow failed");
  if (!described.empty() && described.back() == '\n') described.pop_back();
  return described;
}

// The pixels as ImageMagick decodes them, 8 bits per sample in `layout`
// ("rgb", "rgba", "gray", "cmyk").
Bytes Decoded(const std::string& reader, const fs::path& file, const std::string& layout) {
  const auto raw = RunCommand("convert " + Source(reader, file) + " -depth 8 " + layout + ":- 2>/dev/null");
  return raw ? Bytes(raw->begin(), raw->end()) : Bytes{};
}

Bytes ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Page 1 converted by the engine; the path of the one file it wrote.
fs::path ConvertPage(const TempDir& dir, pictavel::ImageType type, pictavel::ColorModel colorModel) {
  Request request(Corpus(kPage), dir.path(), type, kDpi);
  request.record.options.colorModel = colorModel;
  EXPECT_EQ(request.Run(), 1);
  const auto files = dir.Files();
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? fs::path() : dir.path() / files.front();
}

// The same page as the engine writes it through libtiff (CMYK kept) or
// libpng (gray or RGB; CMYK pages become RGB there too), read back by those
// libraries: what a lossless writer must reproduce sample for sample.
Bytes ReferenceSamples(pictavel::ColorModel colorModel, const std::string& layout) {
  TempDir dir;
  if (layout == "cmyk") {
    const auto pages = codec_readers::ReadTiff(ConvertPage(dir, pictavel::ImageType::TIFFCMYK, colorModel));
    return pages && pages->size() == 1 ? pages->front().samples : Bytes{};
  }
  const auto png = codec_readers::ReadPng(ReadFile(ConvertPage(dir, pictavel::ImageType::PNG, colorModel)));
  if (!png) return {};
  if (png->channels != 4) return png->samples;
  Bytes rgb;
  for (std::size_t i = 0; i < png->samples.size(); i += 4) {
    EXPECT_EQ(png->samples[i + 3], 255);  // pages are drawn on opaque white
    rgb.insert(rgb.end(), png->samples.begin() + i, png->samples.begin() + i + 3);
  }
  return rgb;
}

struct PageCase {
  const char* label;
  pictavel::ImageType type;
  pictavel::ColorModel colorModel;
  const char* reader;       // ImageMagick's name for the format
  const char* compression;  // as identify's %C reports it
  const char* stored;       // Pillow's mode; null where Pillow has no reader
  const char* layout;       // how the samples are compared
};

class LosslessPage : public testing::TestWithParam<PageCase> {};

TEST_P(LosslessPage, ReadsBackAsTheRenderedPage) {
  const PageCase& c = GetParam();
  TempDir dir;
  const fs::path file = ConvertPage(dir, c.type, c.colorModel);
  EXPECT_EQ(Identify(c.reader, file, "%w %h %C"), "298 421 " + std::string(c.compression));
  if (c.stored != nullptr) {
    EXPECT_EQ(Pillow(file), "298 421 " + std::string(c.stored));
  }
  const Bytes expected = ReferenceSamples(c.colorModel, c.layout);
  ASSERT_FALSE(expected.empty());
  // Compared whole; a mismatch reports sizes only instead of a page of bytes.
  const Bytes decoded = Decoded(c.reader, file, c.layout);
  ASSERT_EQ(decoded.size(), expected.size());
  EXPECT_TRUE(decoded == expected);
}

using pictavel::ColorModel;

INSTANTIATE_TEST_SUITE_P(
    Table, LosslessPage,
    testing::Values(
        PageCase{"PhotoshopRgb", pictavel::ImageType::Photoshop, ColorModel::RGB, "PSD", "RLE", "RGB", "rgb"},
        PageCase{"PhotoshopGray", pictavel::ImageType::Photoshop, ColorModel::Gray, "PSD", "RLE", "L", "gray"},
        PageCase{"PhotoshopCmyk", pictavel::ImageType::Photoshop, ColorModel::CMYK, "PSD", "RLE", "CMYK", "cmyk"},
        PageCase{"TargaRgb", pictavel::ImageType::Targa, ColorModel::RGB, "TGA", "RLE", "RGB", "rgb"},
        PageCase{"TargaGray", pictavel::ImageType::Targa, ColorModel::Gray, "TGA", "RLE", "L", "gray"},
        PageCase{"TargaCmyk", pictavel::ImageType::Targa, ColorModel::CMYK, "TGA", "RLE", "RGB", "rgb"},
        PageCase{"BmpRgb", pictavel::ImageType::BMP, ColorModel::RGB, "BMP", "None", "RGB", "rgb"},
        PageCase{"BmpGray", pictavel::ImageType::BMP, ColorModel::Gray, "BMP", "None", "L", "gray"},
        PageCase{"SgiRgb", pictavel::ImageType::SGI, ColorModel::RGB, "SGI", "RLE", "RGB", "rgb"},
        PageCase{"SgiGray", pictavel::ImageType::SGI, ColorModel::Gray, "SGI", "RLE", "L", "gray"},
        // ImageMagick does not tell PICT compression; the header test does.
        PageCase{"PictRgb", pictavel::ImageType::PICT, ColorModel::RGB, "PICT", "Undefined", nullptr, "rgb"},
        PageCase{"PictGray", pictavel::ImageType::PICT, ColorModel::Gray, "PICT", "Undefined", nullptr, "gray"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(RasterWriters, PhotoshopAndBmpRecordTheResolution) {
  TempDir psd;
  EXPECT_EQ(Identify("PSD", ConvertPage(psd, pictavel::ImageType::Photoshop, ColorModel::RGB), "%x %y %U"),
            "36 36 PixelsPerInch");
  TempDir bmp;
  // 36 dots per inch are 1417 pixels per metre.
  EXPECT_EQ(Identify("BMP", ConvertPage(bmp, pictavel::ImageType::BMP, ColorModel::RGB),
                     "%[fx:resolution.x] %[fx:resolution.y] %U", "PixelsPerCentimeter"),
            "14.17 14.17 PixelsPerCentimeter");
}

std::uint32_t BigEndian(const Bytes& bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | bytes.at(at + i);
  return value;
}

// ImageMagick reads PICT pixels but neither its resolution nor its packing,
// so the header is checked by hand: a frame at 72 dots per inch, the real
// resolution, and the pixels in one DirectBitsRect packed by component.
TEST(RasterWriters, PictFrameIsAt72DpiWithTheRealResolution) {
  TempDir dir;
  const Bytes pict = ReadFile(ConvertPage(dir, pictavel::ImageType::PICT, ColorModel::RGB));
  ASSERT_GT(pict.size(), 560u);
  EXPECT_EQ(BigEndian(pict, 512 + 6, 2), 842u);  // frame bottom: 421 pixels at 36 dpi
  EXPECT_EQ(BigEndian(pict, 512 + 8, 2), 596u);  // frame right: 298 pixels
  EXPECT_EQ(BigEndian(pict, 522, 4), 0x001102FFu);
  EXPECT_EQ(BigEndian(pict, 526, 4), 0x0C00FFFEu);
  EXPECT_EQ(BigEndian(pict, 532, 4), 36u << 16);  // hRes, 16.16 fixed point
  EXPECT_EQ(BigEndian(pict, 536, 4), 36u << 16);  // vRes
  EXPECT_EQ(BigEndian(pict, 564, 2), 0x009Au);
  EXPECT_EQ(BigEndian(pict, 570, 2), 0x8000u | (4u * kWidth));  // rowBytes of 32-bit pixels
  EXPECT_EQ(BigEndian(pict, 582, 2), 4u);                        // packType: PackBits by component
  EXPECT_EQ(BigEndian(pict, 598, 4), (32u << 16) | 3u);         // 32 bits a pixel, 3 components
  EXPECT_EQ(BigEndian(pict, pict.size() - 2, 2), 0x00FFu);
}

// Mean brightness of a region of an 8-bit gray image, 0 black to 1 white.
double Brightness(const Bytes& gray, int width, int left, int right, int top, int bottom) {
  double sum = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) sum += gray.at(static_cast<std::size_t>(y) * width + x);
  }
  return sum / (255.0 * (right - left) * (bottom - top));
}

Bytes ReferenceLuma() {
  const Bytes rgb = ReferenceSamples(ColorModel::RGB, "rgb");
  Bytes luma;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    luma.push_back(static_cast<std::uint8_t>((299 * rgb[i] + 587 * rgb[i + 1] + 114 * rgb[i + 2]) / 1000));
  }
  return luma;
}

// The A4 page fitted into 576 x 720 is 510 x 720, centred: 33 white columns
// either side. Dithering keeps the page's brightness.
TEST(RasterWriters, MacPaintHoldsTheFittedPageOnWhite) {
  TempDir dir;
  const fs::path file = ConvertPage(dir, pictavel::ImageType::MacPaint, ColorModel::RGB);
  EXPECT_EQ(file.extension(), ".pntg");
  // ImageMagick reads MacPaint only inside a MacBinary wrapper: a blank
  // 128-byte one in front of our 512-byte header does.
  Bytes wrapped(128, 0);
  const Bytes bare = ReadFile(file);
  wrapped.insert(wrapped.end(), bare.begin(), bare.end());
  const fs::path macBinary = dir.path() / "wrapped";
  codec_readers::WriteBytes(macBinary, wrapped);
  EXPECT_EQ(Identify("MAC", macBinary, "%w %h"), "576 720");
  const Bytes sheet = Decoded("MAC", macBinary, "gray");
  ASSERT_EQ(sheet.size(), 576u * 720u);
  for (std::uint8_t value : sheet) ASSERT_TRUE(value == 0 || value == 255);
  EXPECT_EQ(Brightness(sheet, 576, 0, 33, 0, 720), 1.0);
  EXPECT_EQ(Brightness(sheet, 576, 576 - 33, 576, 0, 720), 1.0);
  const double page = Brightness(sheet, 576, 33, 576 - 33, 0, 720);
  EXPECT_LT(page, 0.99);  // not blank
  EXPECT_NEAR(page, Brightness(ReferenceLuma(), kWidth, 0, kWidth, 0, kHeight), 0.03);
}

// Every pixel is the rendered page's luma thresholded at half, but for the
// few whose luma sits within rounding of the threshold.
TEST(RasterWriters, XBitmapIsThePageThresholdedOnLuma) {
  TempDir dir;
  const fs::path file = ConvertPage(dir, pictavel::ImageType::XBitmap, ColorModel::RGB);
  const Bytes text = ReadFile(file);
  const std::string head(text.begin(), text.begin() + 100);
  EXPECT_EQ(head.rfind("#define page_width 298\n#define page_height 421\nstatic unsigned char page_bits[] = {", 0),
            0u);
  EXPECT_EQ(Pillow(file), "298 421 1");
  const Bytes bits = Decoded("XBM", file, "gray");
  const Bytes luma = ReferenceLuma();
  ASSERT_EQ(bits.size(), luma.size());
  std::size_t black = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (luma[i] < 126 || luma[i] > 129) {
      EXPECT_EQ(bits[i], luma[i] < 128 ? 0 : 255) << "pixel " << i;
    }
    black += bits[i] == 0;
  }
  EXPECT_GT(black, 0u);
}

// A half-covered and a clear pixel among opaque ones.
OwnedBitmap TransparentBitmap() {
  OwnedBitmap image(ColorSpaceModel::RGB, 3, 2, {255, 200, 100, 0});
  image.SetPixel(1, 0, {128, 64, 0, 128});  // straight: 127 0 255
  image.SetPixel(2, 1, {0, 0, 0, 0});
  return image;
}

fs::path EncodeToFile(pictavel::ImageType type, const OwnedBitmap& image, const TempDir& dir) {
  Bytes out;
  EXPECT_TRUE(EncodeImageToBuffer(type, image.bitmap, ImageProperties{}, out));
  codec_readers::WriteBytes(dir.path() / "page", out);
  return dir.path() / "page";
}

Bytes Pixel(const Bytes& samples, int index, int channels) {
  return Bytes(samples.begin() + index * channels, samples.begin() + (index + 1) * channels);
}

struct AlphaCase {
  pictavel::ImageType type;
  const char* reader;
};

class TransparentPage : public testing::TestWithParam<AlphaCase> {};

TEST_P(TransparentPage, KeepsStraightAlpha) {
  const AlphaCase& c = GetParam();
  TempDir dir;
  const fs::path file = EncodeToFile(c.type, TransparentBitmap(), dir);
  EXPECT_EQ(Identify(c.reader, file, "%w %h %[channels]"), "3 2 srgba");
  EXPECT_EQ(Pillow(file), "3 2 RGBA");
  const Bytes rgba = Decoded(c.reader, file, "rgba");
  ASSERT_EQ(rgba.size(), 24u);
  EXPECT_EQ(Pixel(rgba, 0, 4), (Bytes{200, 100, 0, 255}));
  EXPECT_EQ(Pixel(rgba, 1, 4), (Bytes{127, 0, 255, 128}));
  EXPECT_EQ(rgba[23], 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TransparentPage,
                         testing::Values(AlphaCase{pictavel::ImageType::Targa, "TGA"},
                                         AlphaCase{pictavel::ImageType::SGI, "SGI"}),
                         [](const auto& test) { return std::string(test.param.reader); });

// A flat Photoshop file keeps transparency as a fourth channel beside a
// merged image composited over white, as Photoshop stores it: Pillow reads
// the alpha, and ImageMagick 6, which passes over that channel in a file
// without layers, still shows the page as it looks on white paper.
TEST(RasterWriters, PhotoshopAlphaIsAChannelBesideAMergedImageOnWhite) {
  TempDir dir;
  const fs::path file = EncodeToFile(pictavel::ImageType::Photoshop, TransparentBitmap(), dir);
  EXPECT_EQ(Pillow(file), "3 2 RGBA");
  const auto raw = RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                              "sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())' '" +
                              file.string() + "'");
  ASSERT_TRUE(raw);
  const Bytes rgba(raw->begin(), raw->end());
  ASSERT_EQ(rgba.size(), 24u);
  EXPECT_EQ(Pixel(rgba, 0, 4), (Bytes{200, 100, 0, 255}));
  EXPECT_EQ(Pixel(rgba, 1, 4), (Bytes{191, 127, 255, 128}));  // 64 0 128 plus the uncovered 127
  EXPECT_EQ(Pixel(rgba, 5, 4), (Bytes{255, 255, 255, 0}));
  const Bytes onWhite = Decoded("PSD", file, "rgb");
  ASSERT_EQ(onWhite.size(), 18u);
  EXPECT_EQ(Pixel(onWhite, 1, 3), (Bytes{191, 127, 255}));
  EXPECT_EQ(Pixel(onWhite, 5, 3), (Bytes{255, 255, 255}));
}

TEST(RasterWriters, PictSplitsWidePagesIntoStrips) {
  // QuickDraw rows hold at most 4095 direct pixels.
  OwnedBitmap image(ColorSpaceModel::RGB, 4100, 2, {255, 255, 255, 255});
  image.SetPixel(4094, 0, {255, 10, 20, 30});
  image.SetPixel(4095, 1, {255, 40, 50, 60});
  Bytes out;
  ASSERT_TRUE(EncodeImageToBuffer(pictavel::ImageType::PICT, image.bitmap, ImageProperties{}, out));
  TempDir dir;
  codec_readers::WriteBytes(dir.path() / "page", out);
  const Bytes rgb = Decoded("PICT", dir.path() / "page", "rgb");
  ASSERT_EQ(rgb.size(), 4100u * 2u * 3u);
  EXPECT_EQ(Bytes(rgb.begin() + 3 * 4094, rgb.begin() + 3 * 4095), (Bytes{10, 20, 30}));
  EXPECT_EQ(Bytes(rgb.begin() + 3 * (4100 + 4095), rgb.begin() + 3 * (4100 + 4096)), (Bytes{40, 50, 60}));
  EXPECT_EQ(Bytes(rgb.begin() + 3 * (4100 + 4094), rgb.begin() + 3 * (4100 + 4095)), (Bytes{255, 255, 255}));
}

// Noise does not pack: the SGI writer then stores the samples verbatim.
TEST(RasterWriters, SgiFallsBackToVerbatimWhenPackingGrows) {
  OwnedBitmap image(ColorSpaceModel::Gray, 64, 8, {0});
  std::uint32_t seed = 12345;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 64; ++x) {
      seed = seed * 1103515245u + 12345u;
      image.SetPixel(x, y, {static_cast<std::uint8_t>(seed >> 16)});
    }
  }
  Bytes out;
  ASSERT_TRUE(EncodeImageToBuffer(pictavel::ImageType::SGI, image.bitmap, ImageProperties{}, out));
  EXPECT_EQ(out.size(), 512u + 64u * 8u);
  TempDir dir;
  codec_readers::WriteBytes(dir.path() / "page", out);
  EXPECT_EQ(Identify("SGI", dir.path() / "page", "%w %h %C"), "64 8 None");
  EXPECT_EQ(Pillow(dir.path() / "page"), "64 8 L");
  const Bytes gray = Decoded("SGI", dir.path() / "page", "gray");
  EXPECT_TRUE(gray == Bytes(image.bytes.begin(), image.bytes.end()));
}

const pictavel::ImageType kOwnWriters[] = {pictavel::ImageType::Photoshop, pictavel::ImageType::Targa, pictavel::ImageType::BMP,
                                   pictavel::ImageType::SGI,         pictavel::ImageType::PICT,           pictavel::ImageType::MacPaint,
                                   pictavel::ImageType::XBitmap};

// Padding at the end of each row is never part of the image, and a bitmap
// the writers cannot read is refused with nothing written.
TEST(RasterWriters, RowsAreReadWithinTheirPixels) {
  ImageProperties properties;
  properties.dpiWidth = properties.dpiHeight = 300.0f;
  for (pictavel::ImageType type : kOwnWriters) {
    for (ColorSpaceModel model : {ColorSpaceModel::Gray, ColorSpaceModel::RGB, ColorSpaceModel::CMYK}) {
      const Bytes pixel = model == ColorSpaceModel::Gray ? Bytes{90} : Bytes{200, 10, 90, 150};
      OwnedBitmap packed(model, 9, 5, pixel);
      OwnedBitmap padded(model, 9, 5, pixel, 7);
      packed.SetPixel(8, 4, Bytes(4, 255));
      padded.SetPixel(8, 4, Bytes(4, 255));
      Bytes fromPacked;
      Bytes fromPadded;
      EXPECT_TRUE(EncodeImageToBuffer(type, packed.bitmap, properties, fromPacked)) << type;
      EXPECT_TRUE(EncodeImageToBuffer(type, padded.bitmap, properties, fromPadded)) << type;
      EXPECT_EQ(fromPacked, fromPadded) << type << " model " << static_cast<int>(model);
    }
    Bytes out{1, 2, 3};
    const pictavel::platform::PageBitmap shortRows{out.data(), 2, 1, 1, ColorSpaceModel::RGB};
    EXPECT_FALSE(EncodeImageToBuffer(type, shortRows, properties, out)) << type;
    EXPECT_TRUE(out.empty()) << type;
  }
}

TEST(RasterWriters, SidesBeyondTheFormatFail) {
  const std::pair<pictavel::ImageType, int> limits[] = {
      {pictavel::ImageType::Photoshop, 30000},
      {pictavel::ImageType::Targa, 65535},
      {pictavel::ImageType::SGI, 65535},
      {pictavel::ImageType::PICT, 32767},
  };
  for (const auto& [type, largest] : limits) {
    OwnedBitmap fits(ColorSpaceModel::Gray, largest, 1, {255});
    OwnedBitmap tooWide(ColorSpaceModel::Gray, largest + 1, 1, {255});
    Bytes out;
    EXPECT_TRUE(EncodeImageToBuffer(type, fits.bitmap, ImageProperties{}, out)) << type;
    EXPECT_FALSE(EncodeImageToBuffer(type, tooWide.bitmap, ImageProperties{}, out)) << type;
    EXPECT_TRUE(out.empty()) << type;
  }
}

}  // namespace
