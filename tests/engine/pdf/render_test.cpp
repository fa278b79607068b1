/*
 * Checks the images themselves: their size, their likeness to a reference renderer's, their colour
 * components and the two RGB memory layouts. Pages come from small PDFs written on the spot or
 * from the corpus, go through a Request into a temporary folder and are read back from the file.
 * The packed RGB test skips files and draws into its own buffers through PdfDocument.
 * MeanAbsoluteDifference relies on its callers to make sure first that the reference image is at
 * least as large as ours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "convert/PageRendering.h"
#include "pictavel/PdfDocument.h"
#include "support/Convert.h"
#include "support/Fixtures.h"
#include "support/ImageTypeText.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::FixturePage;
using fixtures::Request;
using fixtures::TempDir;

namespace {

// One page with its settings and the size the image must have. `resizeOptions` is width, height
// and unit, where a zero leaves that side to follow from the other.
struct SizeCase {
  const char* label;
  FixturePage page;
  std::int64_t dpi;
  bool resize;
  pictavel::ImageResizeOptions resizeOptions;
  int width, height;  // 0 x 0: the page fails
};

class PixelSize : public testing::TestWithParam<SizeCase> {};

// 612 by 792 points are 8.5 by 11 inches at 72 points to the inch.
FixturePage Letter(int rotate = 0) { return FixturePage{"0 0 612 792", "", rotate, ""}; }

}  // namespace

TEST_P(PixelSize, FollowsBoxRotationResolutionAndResize) {
  const auto& c = GetParam();
  TempDir dir;
  fixtures::WritePdf(dir.path() / "page.pdf", {c.page});
  TempDir out;
  Request request(dir.path() / "page.pdf", out.path(), pictavel::ImageType::PNG, c.dpi);
  request.record.resizeEnabled = c.resize;
  request.record.resizeOptions = c.resizeOptions;
  // The width alone marks a failing case, so a case that should convert must never have a width of
  // 0.
  const bool fails = c.width == 0;
  EXPECT_EQ(request.Run(), fails ? 0 : 1);
  if (fails) {
    EXPECT_TRUE(out.Files().empty());
    return;
  }
  const auto image = fixtures::ReadImage(out.path() / "page.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
}

// Sizes are points / 72 x dpi: 612 / 72 x 200 = 1700. Turns of -90 and 450 count as quarter turns
// and swap the sides. The crop box is 582 - 10 = 572 wide; one of zero width gives way to the
// media box. A width of 800 gives 800 x 792 / 612 = 1035 rows, and an 800 by 800 box is filled by
// the longer side, leaving 618 for the width. Four inches at 200 dpi are 800 pixels.
INSTANTIATE_TEST_SUITE_P(
    Pages, PixelSize,
    testing::Values(
        SizeCase{"Letter200", Letter(), 200, false, {}, 1700, 2200},
        SizeCase{"Rotate90", Letter(90), 150, false, {}, 1650, 1275},
        SizeCase{"Rotate270", Letter(270), 150, false, {}, 1650, 1275},
        SizeCase{"RotateMinus90", Letter(-90), 150, false, {}, 1650, 1275},
        SizeCase{"Rotate450", Letter(450), 150, false, {}, 1650, 1275},
        SizeCase{"Rotate180", Letter(180), 150, false, {}, 1275, 1650},
        SizeCase{"CropBoxWins", FixturePage{"0 0 612 792", "10 20 582 752", 0, ""}, 72, false, {}, 572, 732},
        SizeCase{"EmptyCropBoxFallsBack", FixturePage{"0 0 612 792", "10 20 10 752", 0, ""}, 72, false, {}, 612, 792},
        SizeCase{"HalfPixelRoundsToEven", FixturePage{"0 0 4.5 5.5", "", 0, ""}, 72, false, {}, 4, 6},
        SizeCase{"ResizeWidthPixels", Letter(), 300, true, {800, 0, pictavel::SizeUnit::Pixels}, 800, 1035},
        SizeCase{"ResizeIntoBoxPixels", Letter(), 300, true, {800, 800, pictavel::SizeUnit::Pixels}, 618, 800},
        SizeCase{"ResizeInches", Letter(), 200, true, {4, 0, pictavel::SizeUnit::Inches}, 800, 1035},
        SizeCase{"ResizeNothingFails", Letter(), 200, true, {0, 0, pictavel::SizeUnit::Pixels}, 0, 0}),
    [](const auto& test) { return std::string(test.param.label); });

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The scale 200 / 72 has no exact
// float value, yet 612 points must still come out as 1700.
TEST(PixelExtent, RoundsHalvesToEvenOnFloats) {
  EXPECT_EQ(pictavel::PixelExtent(1.0, 2.5), 2);
  EXPECT_EQ(pictavel::PixelExtent(1.0, 3.5), 4);
  EXPECT_EQ(pictavel::PixelExtent(200.0f / 72.0f, 612), 1700);
  EXPECT_EQ(pictavel::PixelExtent(1.0, 0.0), 0);
}

namespace {

struct ManifestRow {
  std::string file;
  double width = 0, height = 0;
  int rotation = 0;
};

// Openable, unprotected corpus documents with their first page's size and
// rotation as the manifest lists them.
std::vector<ManifestRow> CorpusFirstPages() {
  std::ifstream manifest(Corpus("MANIFEST.tsv"));
  std::string line;
  // Drops the heading line, which would otherwise be read as a document.
  std::getline(manifest, line);
  std::vector<ManifestRow> rows;
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    // The size check comes first, as it guards the indexing after it. Left out are rows whose
    // eighth column isn't "yes", rows without a page size and rows that name a user password.
    if (fields.size() < 8 || fields[7] != "yes" || fields[2] == "-" || fields[4].rfind("user:", 0) == 0) continue;
    if (fields[0] == "damaged-xref-repairable.pdf") continue;  // see BrokenDocuments
    ManifestRow row;
    row.file = fields[0];
    // A size such as 612x792 is split at the x. If it doesn't parse, width and height stay 0 and
    // the size checks of the test fail.
    std::sscanf(fields[2].c_str(), "%lfx%lf", &row.width, &row.height);
    row.rotation = std::atoi(fields[3].c_str());
    rows.push_back(row);
  }
  return rows;
}

// Averages the difference of the three colour samples over our image's area, leaving alpha out.
// `theirs` may be larger but not smaller in either direction, or the reads run past its rows. Both
// images need at least three colour components.
double MeanAbsoluteDifference(const fixtures::DecodedImage& ours, const fixtures::DecodedImage& theirs) {
  const int n = 3;
  double total = 0;
  for (int y = 0; y < ours.height; ++y) {
    for (int x = 0; x < ours.width; ++x) {
      // A pixel takes three samples, or four with alpha, and each image is indexed by its own
      // width. A reference one pixel wider therefore stays aligned at the top left corner. The
      // cast comes before the multiplication so that large images don't overflow int.
      const auto* a = &ours.samples[(static_cast<std::size_t>(y) * ours.width + x) * (n + ours.alpha)];
      const auto* b = &theirs.samples[(static_cast<std::size_t>(y) * theirs.width + x) * (n + theirs.alpha)];
      for (int c = 0; c < n; ++c) total += std::abs(int(a[c]) - int(b[c]));
    }
  }
  return total / (static_cast<double>(ours.width) * ours.height * n);
}

}  // namespace

// Every first page of the corpus gets the size its crop box, rotation and
// resolution give, and looks like the reference renderer's image of the
// same area (mutool may add one pixel where it rounds outwards).
TEST(CorpusRendering, SizesAndPixelsMatchTheReference) {
  const auto rows = CorpusFirstPages();
  // Without this floor, a manifest that is missing or read wrongly would give no rows and the test
  // would pass without comparing anything.
  ASSERT_GT(rows.size(), 15u);
  constexpr int kDpi = 50;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    TempDir out;
    Request request(Corpus(row.file), out.path(), pictavel::ImageType::PNG, kDpi);
    request.password = "";
    request.Pages(1, 1, 1);
    ASSERT_EQ(request.Run(), 1);
    const auto files = out.Files();
    ASSERT_EQ(files.size(), 1u);
    const auto ours = fixtures::ReadImage(out.path() / files[0]);
    ASSERT_TRUE(ours);
    // Rotations of 90 and 270 are odd quarter turns and swap the sides, 180 is not. Comparing with
    // 0 rather than 1 also covers -90, where the remainder is -1.
    const bool quarter = (row.rotation / 90) % 2 != 0;
    const double w = quarter ? row.height : row.width, h = quarter ? row.width : row.height;
    EXPECT_EQ(ours->width, pictavel::PixelExtent(kDpi / 72.0f, w));
    EXPECT_EQ(ours->height, pictavel::PixelExtent(kDpi / 72.0f, h));

    const auto theirs = fixtures::MutoolDraw(Corpus(row.file), 1, kDpi, out.path());
    ASSERT_TRUE(theirs);
    EXPECT_LE(std::abs(theirs->width - ours->width), 1);
    EXPECT_LE(std::abs(theirs->height - ours->height), 1);
    // Where the reference is smaller, only the sizes are checked, because the comparison would
    // read beyond its samples.
    if (theirs->width >= ours->width && theirs->height >= ours->height) {
      // Less than one level of 255 per colour sample on average: room for small differences at
      // edges, but not for a shifted or missing page.
      EXPECT_LT(MeanAbsoluteDifference(*ours, *theirs), 1.0);
    }
  }
}

TEST(CorpusRendering, RotatedAndCroppedPagesMatchTheReference) {
  TempDir out;
  const auto pdf = Corpus("boxes-crop-rotate.pdf");
  Request request(pdf, out.path(), pictavel::ImageType::PNG, 40);
  ASSERT_EQ(request.Run(), 1);
  for (int page = 1; page <= 8; ++page) {
    SCOPED_TRACE(page);
    const auto ours = fixtures::ReadImage(out.path() / ("boxes-crop-rotate-" + std::to_string(page) + ".png"));
    const auto theirs = fixtures::MutoolDraw(pdf, page, 40, out.path());
    ASSERT_TRUE(ours && theirs);
    // Pages 2 and 6 are turned by 90 degrees, 4 and 8 by 270, so their remainders 2 and 0 mark the
    // swapped ones. Upright, the 572 point side gives 318 pixels at 40 dpi; turned, the 732 point
    // side gives 407.
    const bool quarter = page % 4 == 2 || page % 4 == 0;  // rotations 0, 90, 180, 270 in turn
    EXPECT_EQ(ours->width, pictavel::PixelExtent(40 / 72.0f, quarter ? 732 : 572));
    // Asserted here rather than skipped as for the corpus: each of these pages has to be compared.
    ASSERT_GE(theirs->width, ours->width);
    ASSERT_GE(theirs->height, ours->height);
    EXPECT_LT(MeanAbsoluteDifference(*ours, *theirs), 1.0);
  }
}

TEST(ColorModels, BitmapFollowsModelAndType) {
  struct Case {
    pictavel::ImageType type;
    std::int32_t model;
    int components;
  } cases[] = {
      {pictavel::ImageType::JPEG, pictavel::CodeOf(pictavel::ColorModel::RGB), 3},
      {pictavel::ImageType::JPEG, pictavel::CodeOf(pictavel::ColorModel::Gray), 1},
      {pictavel::ImageType::JPEG, pictavel::CodeOf(pictavel::ColorModel::CMYK), 4},
      {pictavel::ImageType::JPEG, 7, 3},  // unknown models are RGB
      {pictavel::ImageType::TIFFCMYK, pictavel::CodeOf(pictavel::ColorModel::Gray), 4},
      {pictavel::ImageType::TIFF, pictavel::CodeOf(pictavel::ColorModel::Gray), 1},
  };
  // The type can overrule the model: TIFFCMYK gives four components even when gray is asked for,
  // while plain TIFF and JPEG follow the model.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " model " << c.model);
    TempDir out;
    Request request(Corpus("cmyk-jpeg.pdf"), out.path(), c.type, 30);
    request.record.options.colorModel = pictavel::ColorModelFromCode(c.model);  // as stored
    ASSERT_EQ(request.Run(), 1);
    const auto files = out.Files();
    // The file is taken from the listing, as its extension changes with the type.
    ASSERT_EQ(files.size(), 1u);
    const auto image = fixtures::ReadImage(out.path() / files[0]);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->components, c.components);
  }
}

// Pages are drawn as packed R G B for every writer; the four-byte layout
// stays for callers that draw themselves. Pages with transparency groups,
// knockouts and images must come out the same either way, whole and as a
// band.
TEST(ColorModels, PackedRgbPagesMatchTheFourBytePath) {
  using pictavel::platform::ColorSpaceModel;
  using pictavel::platform::PageBitmap;
  for (const char* file : {"alphatrans.pdf", "knockout-groups.pdf", "images-two-sizes.pdf"}) {
    SCOPED_TRACE(file);
    const auto document = pictavel::platform::PdfDocument::CreateWithPath(Corpus(file));
    ASSERT_TRUE(document);
    const auto page = document->GetPage(1);
    ASSERT_TRUE(page);
    const double scale = 40.0 / 72.0;
    const int w = static_cast<int>(pictavel::PixelExtent(scale, page->mediaBox.width));
    const int h = static_cast<int>(pictavel::PixelExtent(scale, page->mediaBox.height));
    ASSERT_GT(w, 0);
    // Guarantees that both the rows above the band and the band itself are not empty: with h = 3
    // the band starts at row 1 and has two rows.
    ASSERT_GT(h, 2);
    // Both buffers start white, in keeping with the OpaqueWhite passed for the packed one. Rows
    // follow each other without padding, so pixel i begins at 4 * i in one and 3 * i in the other.
    std::vector<std::uint8_t> argb(4u * w * h, 255), packed(3u * w * h, 255);
    const PageBitmap fourBytes{argb.data(), w, h, 4u * w, ColorSpaceModel::RGB};
    PageBitmap threeBytes{packed.data(), w, h, 3u * w, ColorSpaceModel::RGB};
    threeBytes.packedRgb = true;
    const auto white = pictavel::platform::PdfDocument::Content::OpaqueWhite;
    ASSERT_TRUE(document->DrawPage(1, page->mediaBox, page->rotation, scale, fourBytes));
    ASSERT_TRUE(document->DrawPage(1, page->mediaBox, page->rotation, scale, threeBytes, white));
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
      // The first of the four bytes is no colour and must stay 255; red, green and blue follow it,
      // hence the comparison from 4 * i + 1.
      ASSERT_EQ(argb[4 * i], 255) << i;
      ASSERT_TRUE(std::equal(&packed[3 * i], &packed[3 * i + 3], &argb[4 * i + 1])) << i;
    }
    // The lower rows drawn as a band of their own, either way.
    const int top = h / 2;
    std::vector<std::uint8_t> argbBand(4u * w * (h - top), 255), packedBand(3u * w * (h - top), 255);
    const PageBitmap lowerFourBytes{argbBand.data(), w, h - top, 4u * w, ColorSpaceModel::RGB};
    PageBitmap lowerThreeBytes{packedBand.data(), w, h - top, 3u * w, ColorSpaceModel::RGB};
    lowerThreeBytes.packedRgb = true;
    // One prepared page serves both bands, so drawing the first must leave it usable for the
    // second.
    const auto prepared = document->PreparePage(1, page->mediaBox, page->rotation, scale);
    ASSERT_TRUE(prepared);
    // The bitmap holds only the band's rows, and `top` says which row of the whole page its first
    // one is.
    ASSERT_TRUE(prepared->DrawBand(lowerFourBytes, top));
    ASSERT_TRUE(prepared->DrawBand(lowerThreeBytes, top, white));
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * (h - top); i < n; ++i) {
      ASSERT_EQ(argbBand[4 * i], 255) << i;
      // The two bands are compared with each other, not with the lower part of the whole page
      // drawn above.
      ASSERT_TRUE(std::equal(&packedBand[3 * i], &packedBand[3 * i + 3], &argbBand[4 * i + 1])) << i;
    }
  }
}
