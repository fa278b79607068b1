// PDF (and Illustrator) files holding the page image, read back with
// poppler: pdfinfo for the page, pdfimages for the image objects and their
// samples, pdftocairo to render the page again.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "formats/ImageEncoder.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using codec_readers::OwnedBitmap;
using codec_readers::RunCommand;
using fixtures::Corpus;
using fixtures::DecodedImage;
using fixtures::ReadImage;
using fixtures::Request;
using fixtures::TempDir;
using pictavel::platform::ColorSpaceModel;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  quoted.append(path.string()).push_back('\'');
  return quoted;
}

// "Key: value" lines of pdfinfo, plus whatever it said on standard error
// (syntax errors, a rebuilt cross-reference table) under "stderr".
std::map<std::string, std::string> PdfInfo(const fs::path& pdf) {
  std::map<std::string, std::string> info;
  std::istringstream lines(RunCommand("pdfinfo " + Quoted(pdf) + " 2>/dev/null").value_or(""));
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto value = line.find_first_not_of(' ', colon + 1);
    info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  info["stderr"] = RunCommand("pdfinfo " + Quoted(pdf) + " 2>&1 >/dev/null").value_or("(failed)");
  return info;
}

struct ListedImage {
  std::string type, color, encoding;
  int width = 0, height = 0, components = 0, bitsPerComponent = 0;
};

std::vector<ListedImage> PdfImagesList(const fs::path& pdf) {
  std::vector<ListedImage> images;
  std::istringstream lines(RunCommand("pdfimages -list " + Quoted(pdf)).value_or(""));
  std::string line;
  while (std::getline(lines, line) && line.rfind("----", 0) != 0) {
  }
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int page = 0, number = 0;
    ListedImage image;
    fields >> page >> number >> image.type >> image.width >> image.height >> image.color >> image.components >>
        image.bitsPerComponent >> image.encoding;
    if (fields) images.push_back(image);
  }
  return images;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Follows startxref to the table and checks that every in-use entry points
// at the start of its own object. Empty when the table is right.
std::string XrefProblems(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  const auto start = text.rfind("startxref\n");
  if (start == std::string::npos) return "no startxref";
  std::size_t table = 0;
  std::from_chars(text.data() + start + 10, text.data() + text.size(), table);
  if (text.compare(table, 5, "xref\n") != 0) return "startxref does not point at the table";
  std::istringstream entries(text.substr(table + 5));
  int first = 0, count = 0;
  entries >> first >> count;
  entries.ignore(1);
  std::string problems;
  for (int number = first; number < first + count; ++number) {
    std::string entry(20, '\0');
    entries.read(entry.data(), 20);
    const std::string end = entry.substr(18);
    if (!entries || (end != " \n" && end != "\r\n" && end != " \r")) problems += "entry not 20 bytes; ";
    if (entry[17] != 'n') continue;
    const std::size_t offset = std::strtoull(entry.c_str(), nullptr, 10);
    if (text.compare(offset, std::to_string(number).size() + 6, std::to_string(number) + " 0 obj") != 0) {
      problems += "object " + std::to_string(number) + " not at its offset; ";
    }
  }
  return problems;
}

// Samples as RGB over white, whatever the decoder gave (MuPDF decodes
// premultiplied).
Bytes RgbOverWhite(const DecodedImage& image) {
  if (!image.alpha) return image.samples;
  Bytes rgb;
  for (std::size_t i = 0; i + 3 < image.samples.size(); i += 4) {
    for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>(image.samples[i + c] + 255 - image.samples[i + 3]));
  }
  return rgb;
}

bool AnyAlphaBelowOpaque(const DecodedImage& image) {
  if (!image.alpha) return false;
  for (std::size_t i = 3; i < image.samples.size(); i += 4) {
    if (image.samples[i] != 255) return true;
  }
  return false;
}

int LargestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// ---- Real pages through the engine ---------------------------------------------

struct PdfCase {
  const char* label;
  pictavel::ImageType type;
  pictavel::ColorModel colorModel;
  const char* document;  // one page
  const char* extension;
  const char* pageSize;  // as pdfinfo prints it: pixels / 20 dpi * 72
  const char* color;     // as pdfimages lists it
  int components;
};

void PrintTo(const PdfCase& c, std::ostream* os) { *os << c.label; }

class PdfPage : public testing::TestWithParam<PdfCase> {};

TEST_P(PdfPage, KeepsThePhysicalSizeAndThePixels) {
  const PdfCase& c = GetParam();
  constexpr int kDpi = 20;
  TempDir out;
  Request pdf(Corpus(c.document), out.path(), c.type, kDpi);
  pdf.record.options.colorModel = c.colorModel;
  ASSERT_EQ(pdf.Run(), 1);
  const std::string stem = fs::path(c.document).stem().string();
  const fs::path path = out.path() / (stem + c.extension);
  ASSERT_TRUE(fs::exists(path));

  auto info = PdfInfo(path);
  EXPECT_EQ(info["stderr"], "");
  EXPECT_EQ(info["Pages"], "1");
  EXPECT_EQ(info["Page size"].substr(0, info["Page size"].find(" pts")), c.pageSize);
  EXPECT_EQ(info["Producer"], "Pictavel");
  EXPECT_EQ(XrefProblems(ReadFile(path)), "");

  // The engine's own PNG (CMYK: TIFF) of the same page is the reference.
  const bool cmyk = c.colorModel == pictavel::ColorModel::CMYK;
  Request reference(Corpus(c.document), out.path(), cmyk ? pictavel::ImageType::TIFFCMYK : pictavel::ImageType::PNG,
                    kDpi);
  reference.record.options.colorModel = c.colorModel;
  ASSERT_EQ(reference.Run(), 1);
  const fs::path referencePath = out.path() / (stem + (cmyk ? ".tiff" : ".png"));

  const std::vector<ListedImage> images = PdfImagesList(path);
  ASSERT_FALSE(images.empty());
  const ListedImage& image = images[0];
  EXPECT_EQ(image.type, "image");
  EXPECT_EQ(image.color, c.color);
  EXPECT_EQ(image.components, c.components);
  EXPECT_EQ(image.bitsPerComponent, 8);
  EXPECT_EQ(image.encoding, "image");  // Flate: pdfimages names only JPEG, JPX, CCITT and JBIG2 otherwise

  if (cmyk) {
    // No renderer shares our CMYK to RGB formula: compare the stored inks.
    EXPECT_EQ(images.size(), 1u);
    ASSERT_EQ(std::system(("pdfimages -tiff " + Quoted(path) + " " + Quoted(out.path() / "x")).c_str()), 0);
    const auto stored = codec_readers::ReadTiff(out.path() / "x-000.tif");
    const auto expected = codec_readers::ReadTiff(referencePath);
    ASSERT_TRUE(stored && expected);
    EXPECT_EQ(stored->at(0).photometric, 5);  // separated
    EXPECT_EQ(stored->at(0).samples, expected->at(0).samples);
    return;
  }

  const auto expected = ReadImage(referencePath);
  ASSERT_TRUE(expected);
  EXPECT_EQ(image.width, expected->width);
  EXPECT_EQ(image.height, expected->height);
  // A soft mask exactly when the rendered page was not fully opaque.
  const bool masked = AnyAlphaBelowOpaque(*expected);
  ASSERT_EQ(images.size(), masked ? 2u : 1u);
  if (masked) {
    EXPECT_EQ(images[1].type, "smask");
    EXPECT_EQ(images[1].color, "gray");
  }

  // Rendered again at the same resolution, the page gives back its pixels.
  // (pdftoppm smooths images even at 1:1, so poppler's cairo output is the
  // exact comparison.)
  ASSERT_EQ(std::system(("pdftocairo -png -singlefile -r " + std::to_string(kDpi) + " " + Quoted(path) + " " +
                         Quoted(out.path() / "back"))
                            .c_str()),
            0);
  const auto back = ReadImage(out.path() / "back.png");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->width, expected->width);
  ASSERT_EQ(back->height, expected->height);
  EXPECT_LE(LargestDifference(RgbOverWhite(*back), RgbOverWhite(*expected)), 1);
}

// alphatrans.pdf: A4 (595.28 x 841.89) -> 165 x 234 pixels; babel-logo.ai:
// 1638 x 744 -> 455 x 207 pixels.
INSTANTIATE_TEST_SUITE_P(
    Corpus, PdfPage,
    testing::Values(PdfCase{"PdfRgb", pictavel::ImageType::PDF, pictavel::ColorModel::RGB, "alphatrans.pdf", ".pdf",
                            "594 x 842.4", "rgb", 3},
                    PdfCase{"PdfGray", pictavel::ImageType::PDF, pictavel::ColorModel::Gray, "alphatrans.pdf", ".pdf",
                            "594 x 842.4", "gray", 1},
                    PdfCase{"PdfCmyk", pictavel::ImageType::PDF, pictavel::ColorModel::CMYK, "alphatrans.pdf", ".pdf",
                            "594 x 842.4", "cmyk", 4},
                    PdfCase{"IllustratorRgb", pictavel::ImageType::Illustrator, pictavel::ColorModel::RGB,
                            "babel-logo.ai", ".ai", "1638 x 745.2", "rgb", 3}),
    [](const auto& test) { return std::string(test.param.label); });

// ---- Alpha, straight in the soft mask ------------------------------------------

struct AlphaCase {
  const char* label;
  Bytes pixels;    // three A R G B premultiplied pixels, one row
  Bytes colour;    // R G B as stored
  Bytes alpha;     // the soft mask; empty: none
};

void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.label; }

class PdfAlpha : public testing::TestWithParam<AlphaCase> {};

TEST_P(PdfAlpha, SoftMaskOnlyWhenNotOpaque) {
  const AlphaCase& c = GetParam();
  OwnedBitmap bitmap(ColorSpaceModel::RGB, 3, 1, {255, 0, 0, 0});
  for (int x = 0; x < 3; ++x) bitmap.SetPixel(x, 0, Bytes(c.pixels.begin() + 4 * x, c.pixels.begin() + 4 * x + 4));
  pictavel::platform::ImageProperties properties;
  properties.dpiWidth = 144.0f;  // 3 pixels -> 1.5 points
  properties.dpiHeight = 36.0f;  // 1 pixel -> 2 points
  Bytes bytes;
  ASSERT_TRUE(pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::PDF, bitmap.bitmap, properties, bytes));
  TempDir out;
  const fs::path path = out.path() / "page.pdf";
  codec_readers::WriteBytes(path, bytes);

  auto info = PdfInfo(path);
  EXPECT_EQ(info["stderr"], "");
  EXPECT_EQ(info["Page size"], "1.5 x 2 pts");
  EXPECT_EQ(XrefProblems(bytes), "");
  const auto images = PdfImagesList(path);
  ASSERT_EQ(images.size(), c.alpha.empty() ? 1u : 2u);

  ASSERT_EQ(std::system(("pdfimages -png " + Quoted(path) + " " + Quoted(out.path() / "x")).c_str()), 0);
  const auto colour = ReadImage(out.path() / "x-000.png");
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->samples, c.colour);
  if (c.alpha.empty()) return;
  EXPECT_EQ(images[1].type, "smask");
  const auto mask = ReadImage(out.path() / "x-001.png");
  ASSERT_TRUE(mask);
  Bytes alpha;  // decoded as gray spread over R G B
  for (std::size_t i = 0; i < mask->samples.size(); i += 3) alpha.push_back(mask->samples[i]);
  EXPECT_EQ(alpha, c.alpha);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PdfAlpha,
    testing::Values(
        // 64 * (65280 / 128) / 256 = 127; alpha 0 stores black.
        AlphaCase{"Translucent", {255, 10, 20, 30, 128, 64, 32, 128, 0, 0, 0, 0},
                  {10, 20, 30, 127, 63, 255, 0, 0, 0}, {255, 128, 0}},
        AlphaCase{"Opaque", {255, 10, 20, 30, 255, 1, 2, 3, 255, 255, 255, 255},
                  {10, 20, 30, 1, 2, 3, 255, 255, 255}, {}}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
