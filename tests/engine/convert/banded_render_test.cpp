// Pages drawn in bands of rows and streamed into their writers: the files
// must show the same pixels as the page drawn whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/Banding.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using banding::ConvertTwoWays;
using banding::FileBytes;
using banding::kVectorContent;
using banding::OnlyFile;
using banding::TwoWays;
using fixtures::Corpus;
using fixtures::FixturePage;
using fixtures::Request;
using fixtures::TempDir;

namespace {

constexpr std::uint64_t kOneMegabyte = 1 << 20;

// The inflated data of the first image stream of one of our PDF files.
std::vector<std::uint8_t> ImageSamplesOfPdf(const std::vector<std::uint8_t>& file) {
  const std::string text(file.begin(), file.end());
  const std::size_t image = text.find("/Subtype /Image");
  const std::size_t start = text.find("stream\n", image);
  const std::size_t end = text.find("\nendstream", start);
  if (image == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::vector<std::uint8_t> out(1 << 16);
  std::size_t used = 0;
  z.next_in = const_cast<Bytef*>(file.data() + start + 7);
  z.avail_in = static_cast<uInt>(end - start - 7);
  int result = Z_OK;
  while (result == Z_OK) {
    if (used == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(out.size() - used);
    result = inflate(&z, Z_NO_FLUSH);
    used = out.size() - z.avail_out;
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) return {};
  out.resize(used);
  return out;
}

}  // namespace

// Text pages draw the same in bands, so the streamed writers must give the
// very same files (PNG only splits its compressed data differently).
TEST(BandedRendering, StreamedFilesEqualWholePageFiles) {
  struct Case {
    const char* label;
    pictavel::ImageType type;
    pictavel::ColorModel colorModel;
  };
  const Case cases[] = {
      {"tiff rgb", pictavel::ImageType::TIFF, pictavel::ColorModel::RGB},
      {"tiff gray", pictavel::ImageType::TIFF, pictavel::ColorModel::Gray},
      {"tiff cmyk", pictavel::ImageType::TIFFCMYK, pictavel::ColorModel::RGB},
      {"jpeg rgb", pictavel::ImageType::JPEG, pictavel::ColorModel::RGB},
      {"jpeg cmyk", pictavel::ImageType::JPEG, pictavel::ColorModel::CMYK},
      {"png gray", pictavel::ImageType::PNG, pictavel::ColorModel::Gray},
      {"bmp rgb", pictavel::ImageType::BMP, pictavel::ColorModel::RGB},
      {"bmp gray", pictavel::ImageType::BMP, pictavel::ColorModel::Gray},
      {"targa rgb", pictavel::ImageType::Targa, pictavel::ColorModel::RGB},
      {"xbm", pictavel::ImageType::XBitmap, pictavel::ColorModel::RGB},
      {"pdf rgb", pictavel::ImageType::PDF, pictavel::ColorModel::RGB},
      {"pdf cmyk", pictavel::ImageType::PDF, pictavel::ColorModel::CMYK},
      {"openexr", pictavel::ImageType::OpenEXR, pictavel::ColorModel::RGB},
      {"fax", pictavel::ImageType::Fax, pictavel::ColorModel::RGB},
      {"photoshop rgb", pictavel::ImageType::Photoshop, pictavel::ColorModel::RGB},
      {"photoshop cmyk", pictavel::ImageType::Photoshop, pictavel::ColorModel::CMYK},
      {"sgi rgb", pictavel::ImageType::SGI, pictavel::ColorModel::RGB},
      {"sgi gray", pictavel::ImageType::SGI, pictavel::ColorModel::Gray},
      {"pict rgb", pictavel::ImageType::PICT, pictavel::ColorModel::RGB},
      {"jpeg 2000 rgb", pictavel::ImageType::JPEG2000, pictavel::ColorModel::RGB},
      {"jpeg 2000 gray", pictavel::ImageType::JPEG2000, pictavel::ColorModel::Gray},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const fs::path work = dir.path() / c.label;
    const TwoWays files =
        ConvertTwoWays(Corpus("tracemonkey.pdf"), work, c.type, 100, 64 * 1024, c.colorModel);
    const fs::path whole = OnlyFile(files.whole);
    const fs::path bands = OnlyFile(files.bands);
    if (c.type == pictavel::ImageType::PNG) {
      const auto a = codec_readers::ReadPng(FileBytes(whole));
      const auto b = codec_readers::ReadPng(FileBytes(bands));
      ASSERT_TRUE(a && b) << c.label;
      EXPECT_EQ(a->colorType, b->colorType) << c.label;
      EXPECT_TRUE(a->samples == b->samples) << c.label;
    } else if (c.type == pictavel::ImageType::PDF) {
      // The streamed file gives its image's length with leading zeros.
      const auto a = ImageSamplesOfPdf(FileBytes(whole));
      const auto b = ImageSamplesOfPdf(FileBytes(bands));
      EXPECT_FALSE(a.empty()) << c.label;
      EXPECT_TRUE(a == b) << c.label;
    } else {
      EXPECT_TRUE(FileBytes(whole) == FileBytes(bands)) << c.label;
    }
  }
}

// A page wider than QuickDraw's rows goes into PICT strips side by side,
// which the streamed writer keeps apart on disk until the last band.
TEST(BandedRendering, WidePictStripsEqualTheWholePageFile) {
  TempDir dir;
  const fs::path wide = dir.path() / "wide.pdf";  // 9,167 pixels wide at 600 dpi: three strips
  fixtures::WritePdf(wide, {FixturePage{"0 0 1100 10", "", 0, "0 0 1 rg 100 2 800 6 re f 1 0 0 rg 500 0 20 10 re f"}});
  const TwoWays files = ConvertTwoWays(wide, dir.path() / "pict", pictavel::ImageType::PICT, 600, 64 * 1024);
  const auto whole = FileBytes(OnlyFile(files.whole));
  EXPECT_GT(whole.size(), 9167u);
  EXPECT_TRUE(whole == FileBytes(OnlyFile(files.bands)));
}

TEST(BandedRendering, MultiPageTiffTakesBandedPages) {
  TempDir dir;
  const fs::path pdf = Corpus("tracemonkey.pdf");
  std::vector<std::vector<codec_readers::TiffPage>> runs;
  for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{64 * 1024}}) {
    const fs::path folder = dir.path() / std::to_string(budget);
    fs::create_directories(folder);
    Request request(pdf, folder, pictavel::ImageType::MultiPageTIFF, 100);
    request.Pages(pictavel::PageRange::Range, 1, 3);
    request.record.pageBudget.bandMemoryBytes = budget;
    ASSERT_EQ(request.Run(), 1);
    const auto pages = codec_readers::ReadTiff(OnlyFile(folder));
    ASSERT_TRUE(pages);
    runs.push_back(*pages);
  }
  ASSERT_EQ(runs[0].size(), 3u);
  ASSERT_EQ(runs[1].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[1][i].pageNumber, runs[0][i].pageNumber);
    EXPECT_EQ(runs[1][i].samplesPerPixel, 3);
    const auto& whole = runs[0][i].samples;
    const auto& bands = runs[1][i].samples;
    ASSERT_EQ(bands.size(), whole.size());
    // Page 2 holds figures, whose edges and scaled images may differ by a
    // level here and there (see PagesMatchTheWholePageDrawing).
    std::size_t differing = 0;
    for (std::size_t k = 0; k < whole.size(); ++k) differing += whole[k] != bands[k];
    EXPECT_LE(differing, whole.size() / 50) << "page " << i + 1;
  }
}

// Types whose files need the whole page keep drawing it whole within the
// machine's limit, and fail beyond it; a banded page its format cannot hold,
// or whose writer would pass the page's memory limit, fails. No failure leaves a file or a temporary behind.
TEST(BandedRendering, PagesTheWritersCannotTakeFailCleanly) {
  TempDir dir;
  const fs::path letter = dir.path() / "letter.pdf";
  fixtures::WritePdf(letter, {FixturePage{"0 0 612 792", "", 0, kVectorContent}});
  const fs::path wide = dir.path() / "wide.pdf";  // 70,400 pixels wide at 4608 dpi: beyond JPEG's 65,500
  fixtures::WritePdf(wide, {FixturePage{"0 0 1100 10", "", 0, kVectorContent}});
  struct Case {
    const char* label;
    fs::path pdf;
    pictavel::ImageType type;
    std::int64_t dpi;
    std::uint64_t budget;
    bool succeeds;
    const char* reason;
    std::uint64_t pageMemory = 0;
  };
  const Case cases[] = {
      {"gif over the budget", letter, pictavel::ImageType::GIF, 100, 64 * 1024, true, ""},
      {"gif over the limit", letter, pictavel::ImageType::GIF, 4608, 0, false, "too large for one image"},
      // A page drawn whole counts its bitmap (2550 x 3300 pixels, four bytes
      // each) against the page's memory limit.
      {"gif over the page memory", letter, pictavel::ImageType::GIF, 300, 0, false,
       "(2550 x 3300 pixels; at most 16 MB per page); the largest resolution that fits is ", 16 * kOneMegabyte},
      {"jpeg too wide", wide, pictavel::ImageType::JPEG, 4608, kOneMegabyte, false,
       "cannot hold a page of 70400 x 640 pixels"},
      {"pict too wide", wide, pictavel::ImageType::PICT, 4608, kOneMegabyte, false,
       "cannot hold a page of 70400 x 640 pixels"},
      {"photoshop too wide", wide, pictavel::ImageType::Photoshop, 4608, kOneMegabyte, false,
       "cannot hold a page of 70400 x 640 pixels"},
      {"jpeg 2000 strip over the page memory", wide, pictavel::ImageType::JPEG2000, 4608, kOneMegabyte, false,
       "would need 27 MB for a page 70400 pixels wide, over the page memory limit of 16 MB", 16 * kOneMegabyte},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir.path() / c.label;
    fs::create_directories(folder);
    Request request(c.pdf, folder, c.type, c.dpi);
    request.record.pageBudget.bandMemoryBytes = c.budget;
    request.record.pageBudget.memoryBytes = c.pageMemory;
    EXPECT_EQ(request.Run(), c.succeeds ? 1 : 0) << c.label;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, c.succeeds ? 1u : 0u) << c.label;
    if (!c.succeeds) {
      ASSERT_EQ(request.report.failedPages.size(), 1u) << c.label;
      EXPECT_NE(request.report.failedPages[0].reason.find(c.reason), std::string::npos)
          << c.label << ": " << request.report.failedPages[0].reason;
    }
  }
}
