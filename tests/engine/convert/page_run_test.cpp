/*
 * Converts corpus documents and a generated one into temporary directories, then checks which
 * files appear, how they are named and, in some tests, their size or pixels. A Request holds the
 * document, the output directory and the settings; the tests change its page range or its record
 * before Run, expect 1 from it, and compare the directory listing with the expected names. The
 * last two tests call the unit and file extension helpers directly, without a conversion.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "convert/PageConversionRun.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;
using Names = std::vector<std::string>;

namespace {

// The numbers come as text so that leading zeros survive: "03" gives "tracemonkey-03.png". The
// result is sorted because it is compared with the directory listing element by element.
Names Numbered(const std::string& base, std::initializer_list<const char*> numbers, const std::string& ext) {
  Names names;
  for (const char* n : numbers) names.push_back(base + "-" + n + "." + ext);
  std::sort(names.begin(), names.end());
  return names;
}

// The type is the raw code, not an enum value, so that a case can also pass a code that names no
// kind of range.
struct RangeCase {
  const char* label;
  std::int32_t type;
  std::int64_t start, end;
  Names expected;
};

class PageRange : public testing::TestWithParam<RangeCase> {};

}  // namespace

// tracemonkey.pdf has 14 pages, so names carry two digits whatever the run.
TEST_P(PageRange, ConvertsTheClampedPages) {
  const auto& c = GetParam();
  TempDir out;
  Request request(Corpus("tracemonkey.pdf"), out.path());
  request.Pages(c.type, c.start, c.end);
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(out.Files(), c.expected);
}

// With 14 pages, a start after the end drops to the end, so 5 to 3 gives page 3. An end of 0
// becomes 1 and pulls a start of 9 down with it. A single page outside the document falls back to
// page 1, not to the nearest page: 15 gives 01, not 14. An unknown type ignores both bounds.
INSTANTIATE_TEST_SUITE_P(
    Tracemonkey, PageRange,
    testing::Values(
        RangeCase{"StartAfterEnd", 2, 5, 3, Numbered("tracemonkey", {"03"}, "png")},
        RangeCase{"StartZero", 2, 0, 4, Numbered("tracemonkey", {"01", "02", "03", "04"}, "png")},
        RangeCase{"Middle", 2, 3, 5, Numbered("tracemonkey", {"03", "04", "05"}, "png")},
        RangeCase{"EndZeroIsPageOne", 2, 9, 0, Numbered("tracemonkey", {"01"}, "png")},
        RangeCase{"OnePageOutOfRange", 1, 15, 0, Numbered("tracemonkey", {"01"}, "png")},
        RangeCase{"OnePageZero", 1, 0, 0, Numbered("tracemonkey", {"01"}, "png")},
        RangeCase{"OnePage", 1, 14, 0, Numbered("tracemonkey", {"14"}, "png")},
        RangeCase{"UnknownTypeIsAll", 5, 3, 4,
                  Numbered("tracemonkey",
                           {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14"},
                           "png")}),
    [](const auto& test) { return std::string(test.param.label); });

// A range wholly past the last page, here 20 to 30 of 3, is not clamped to page 3 but converts the
// whole document.
TEST(PageRun, RangeBeyondTheDocumentConvertsAll) {
  TempDir out;
  Request request(Corpus("mixed-sizes.pdf"), out.path());
  request.Pages(2, 20, 30);
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(out.Files(), Numbered("mixed-sizes", {"1", "2", "3"}, "png"));
}

// Only a document of one page goes without a number; one page picked from a longer document keeps
// its own, as in mixed-sizes-1.png.
TEST(PageRun, OnePageDocumentIsNamedAfterItself) {
  TempDir out;
  Request request(Corpus("cmyk-jpeg.pdf"), out.path(), pictavel::ImageType::JPEG);
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(out.Files(), Names{"cmyk-jpeg.jpg"});
}

TEST(PageRun, ExistingFilesAreKeptOrReplaced) {
  TempDir out;
  // The stream is a temporary, so the three bytes are flushed and the file is closed before the
  // run starts.
  std::ofstream(out.path() / "mixed-sizes-1.png") << "old";
  Request request(Corpus("mixed-sizes.pdf"), out.path());
  request.Pages(1, 1, 1);
  EXPECT_EQ(request.Run(), 1);
  // The new page gets " 1" before its extension. It is listed first because a space sorts before a
  // dot.
  EXPECT_EQ(out.Files(), (Names{"mixed-sizes-1 1.png", "mixed-sizes-1.png"}));
  // Still three bytes long, so the old file was not written over.
  EXPECT_EQ(fs::file_size(out.path() / "mixed-sizes-1.png"), 3u);

  // The same request runs again with both names taken. An unchanged listing shows that no third
  // name was made up, and the larger size that the plain name was replaced.
  request.record.overwriteExisting = 1;
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(out.Files(), (Names{"mixed-sizes-1 1.png", "mixed-sizes-1.png"}));
  EXPECT_GT(fs::file_size(out.path() / "mixed-sizes-1.png"), 3u);
}

// With a single page selected, the file is named like any numbered page, tracemonkey-02.tiff, and
// not after the document alone as a real multi-page file is.
TEST(PageRun, MultiPageTiffOfOnePageIsAPlainPage) {
  TempDir out;
  Request request(Corpus("tracemonkey.pdf"), out.path(), pictavel::ImageType::MultiPageTIFF);
  request.Pages(2, 2, 2);
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(out.Files(), Names{"tracemonkey-02.tiff"});
}

// mixed-sizes.pdf: three pages of three sizes, so each page of the file
// shows which page it was drawn from.
TEST(PageRun, MultiPageTiffOfASetWithGapsHoldsItsPagesInOrder) {
  TempDir out, each;
  Request request(Corpus("mixed-sizes.pdf"), out.path(), pictavel::ImageType::MultiPageTIFF);
  // The ranges are given backwards on purpose: the report and the file must still hold page 1
  // before page 3.
  request.record.options.pages = pictavel::PageSet({{3, 3}, {1, 1}});
  ASSERT_EQ(request.Run(), 1);
  EXPECT_EQ(request.report.writtenPages, (std::vector<std::int64_t>{1, 3}));
  ASSERT_EQ(out.Files(), Names{"mixed-sizes.tiff"});
  // One TIFF for each page of the document serves as the reference for the sizes below.
  Request single(Corpus("mixed-sizes.pdf"), each.path(), pictavel::ImageType::TIFF);
  ASSERT_EQ(single.Run(), 1);

  const auto pages = codec_readers::ReadTiff(out.path() / "mixed-sizes.tiff");
  ASSERT_TRUE(pages && pages->size() == 2);
  // Pairs the position in the file with the page it must hold: the second image is page 3, since
  // page 2 was left out.
  for (const auto& [index, page] : {std::pair{0, "1"}, std::pair{1, "3"}}) {
    const auto alone = codec_readers::ReadTiff(each.path() / (std::string("mixed-sizes-") + page + ".tiff"));
    ASSERT_TRUE(alone && alone->size() == 1);
    EXPECT_EQ((*pages)[index].width, alone->front().width) << "page " << page;
    EXPECT_EQ((*pages)[index].height, alone->front().height) << "page " << page;
  }
}

TEST(PageRun, OffsetNumbersNameFilesFromTheRangeStart) {
  TempDir out;
  Request request(Corpus("tracemonkey.pdf"), out.path());
  // A start above 1 is needed here, because a start of 1 adds nothing and the names would match
  // plain numbering.
  request.Pages(2, 3, 4);
  request.record.offsetPageNumbers = 1;
  EXPECT_EQ(request.Run(), 1);
  // page + start - 1: pages 3 and 4 are numbered 5 and 6.
  EXPECT_EQ(out.Files(), Numbered("tracemonkey", {"05", "06"}, "png"));
}

// Only the document's part of the name is replaced; the page number and the extension stay.
TEST(PageRun, OutputBaseNameReplacesTheDocumentName) {
  TempDir out;
  const std::string base = "report";
  Request request(Corpus("mixed-sizes.pdf"), out.path());
  request.record.outputBaseName = base;
  request.Pages(1, 2, 2);
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(out.Files(), Names{"report-2.png"});
}

// A count of 100 is the first to need three digits, so page 99 is padded to 099 as well.
TEST(PageRun, NameDigitsFollowThePageCount) {
  TempDir dir;
  std::vector<fixtures::FixturePage> pages(100, fixtures::FixturePage{"0 0 72 72", "", 0, ""});
  fixtures::WritePdf(dir.path() / "hundred.pdf", pages);
  TempDir out;
  Request request(dir.path() / "hundred.pdf", out.path());
  request.Pages(2, 99, 100);
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(out.Files(), Numbered("hundred", {"099", "100"}, "png"));
}

TEST(PageRun, ZeroResolutionMeans72) {
  TempDir out;
  Request request(Corpus("mixed-sizes.pdf"), out.path(), pictavel::ImageType::PNG, 0);
  request.Pages(1, 1, 1);
  EXPECT_EQ(request.Run(), 1);
  const auto image = fixtures::ReadImage(out.path() / "mixed-sizes-1.png");
  ASSERT_TRUE(image);
  // At 72 dots per inch a point is one pixel, so the 612 by 792 point page gives an image of the
  // same numbers.
  EXPECT_EQ(image->width, 612);
  EXPECT_EQ(image->height, 792);
}

// Asked for small PNG files, a page comes out smaller with the same pixels;
// the default stays the fast compression.
TEST(PageRun, SmallPngCompressionKeepsThePixels) {
  std::optional<fixtures::DecodedImage> images[2];
  std::uintmax_t sizes[2] = {};
  for (const auto compression : {pictavel::PngCompression::Fast, pictavel::PngCompression::Small}) {
    TempDir out;
    Request request(Corpus("tracemonkey.pdf"), out.path(), pictavel::ImageType::PNG, 100);
    request.Pages(pictavel::PageRange::OnePage, 1, 1);
    request.record.options.pngCompression = compression;
    ASSERT_EQ(request.Run(), 1);
    const fs::path file = out.path() / "tracemonkey-01.png";
    // The code doubles as the array index, so Fast must be 0 and Small 1 for the checks after the
    // loop to hold.
    const int k = pictavel::CodeOf(compression);
    images[k] = fixtures::ReadImage(file);
    sizes[k] = fs::file_size(file);
    ASSERT_TRUE(images[k]);
  }
  EXPECT_TRUE(images[0]->samples == images[1]->samples);
  // Small has to save more than 5 percent: a fast file of 100000 bytes needs a small one below
  // 95000.
  EXPECT_LT(sizes[1], sizes[0] * 19 / 20);
}

// 25.4 mm and 2.54 cm are both one inch, which is 72 points.
TEST(PageRun, ToPointsByUnit) {
  EXPECT_DOUBLE_EQ(pictavel::ToPoints(pictavel::SizeUnit::Millimetres, 25.4), 72);
  EXPECT_DOUBLE_EQ(pictavel::ToPoints(pictavel::SizeUnit::Centimetres, 2.54), 72);
  EXPECT_DOUBLE_EQ(pictavel::ToPoints(pictavel::SizeUnit::Inches, 2), 144);
  EXPECT_DOUBLE_EQ(pictavel::ToPoints(static_cast<pictavel::SizeUnit>(0), 2), 144);  // unknown units count as inches
  EXPECT_EQ(pictavel::SizeUnitFromCode(0), pictavel::SizeUnit::Inches);
}

// Walks the codes from 1 to the last without gaps, so a type added without an extension fails
// here. A code outside the list answers an empty string.
TEST(PageRun, EveryTypeCodeHasAnExtension) {
  for (int type = 1; type <= pictavel::kLastImageType; ++type) {
    EXPECT_FALSE(pictavel::ImageExtensionForType(static_cast<pictavel::ImageType>(type)).empty()) << type;
  }
  EXPECT_EQ(pictavel::ImageExtensionForType(pictavel::ImageType::JPEG), "jpg");
  EXPECT_EQ(pictavel::ImageExtensionForType(static_cast<pictavel::ImageType>(99)), "");
}
