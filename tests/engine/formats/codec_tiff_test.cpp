// TIFF output: multi-page files written page by page and single images
// encoded in memory, read back with libtiff.
#include <gtest/gtest.h>

#include <tiffio.h>

#include "formats/ImageEncoder.h"
#include "formats/TiffWriter.h"
#include "support/CodecReaders.h"
#include "support/Fixtures.h"

namespace {

using codec_readers::OwnedBitmap;
using codec_readers::ReadTiff;
using codec_readers::TiffPage;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::ImageProperties;
using pictavel::platform::MultiPageTiffFile;

using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Writes TIFF files by two routes and checks the directories and samples that libtiff reads back.
// MultiPageTiffFile is told the page count at the start, takes pages in order into a temporary
// file, and gives it the final name after the last page or when it is closed early with at least
// one page. EncodeImageToBuffer makes a single directory in memory. The routes treat translucent
// RGB differently: the multi-page writer divides the alpha out of the colours, while the single
// image keeps them premultiplied. This helper passes unequal resolutions, 300 and 200, so that
// swapped axes would show.
bool WritePage(MultiPageTiffFile& file, OwnedBitmap& image, bool extraAlpha = false) {
  const auto& b = image.bitmap;
  return file.WritePage(b.width, b.height, b.data, b.model, 300.0f, 200.0f, extraAlpha);
}

// first and count are in bytes, not pixels, and the range must lie within the page's samples.
Bytes Samples(const TiffPage& page, std::size_t first, std::size_t count) {
  return {page.samples.begin() + first, page.samples.begin() + first + count};
}

class MultiPageTiff : public testing::Test {
 protected:
  // Must stay declared before path, whose initialiser uses it; members are initialised in the
  // order of declaration.
  fixtures::TempDir dir;
  std::filesystem::path path = dir.path() / "report.tiff";
};

TEST_F(MultiPageTiff, ThreePagesBecomeThreeDirectoriesAndTheFileAppearsAtTheEnd) {
  // 300 rows leave room for strips of several rows, which the rowsPerStrip check below relies on.
  OwnedBitmap gray(ColorSpaceModel::Gray, 5, 300, {90});
  OwnedBitmap rgb(ColorSpaceModel::RGB, 4, 3, {255, 10, 20, 30});
  OwnedBitmap cmyk(ColorSpaceModel::CMYK, 2, 2, {1, 2, 3, 4});
  MultiPageTiffFile file(path, 3);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_TRUE(WritePage(file, gray));
  EXPECT_TRUE(WritePage(file, rgb));
  EXPECT_FALSE(std::filesystem::exists(path)) << "no half-written file under the final name";
  EXPECT_TRUE(WritePage(file, cmyk));
  EXPECT_FALSE(file.IsOpen()) << "closed after the last page";
  EXPECT_EQ(dir.Files(), Strings{"report.tiff"}) << "the temporary file was renamed";

  const auto pages = ReadTiff(path);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 3u);
  // Both arrays follow the order in which the pages were written: gray, RGB, CMYK. RGB has three
  // samples because the alpha byte is dropped.
  const int photometric[] = {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_RGB, PHOTOMETRIC_SEPARATED};
  const int samples[] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    const TiffPage& page = (*pages)[i];
    SCOPED_TRACE(i);
    // Page numbers count from zero and carry the total given to the constructor, so the last page
    // reads {2, 3}.
    EXPECT_EQ(page.pageNumber, (std::array<int, 2>{i, 3}));
    EXPECT_EQ(page.subfileType, std::optional<std::uint32_t>(FILETYPE_PAGE));
    EXPECT_EQ(page.photometric, photometric[i]);
    EXPECT_EQ(page.samplesPerPixel, samples[i]);
    EXPECT_EQ(page.bitsPerSample, 8);
    EXPECT_EQ(page.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(page.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(page.compression, COMPRESSION_LZW);
    EXPECT_EQ(page.xResolution, 300.0f);
    EXPECT_EQ(page.yResolution, 200.0f);
    EXPECT_EQ(page.resolutionUnit, RESUNIT_INCH);
    EXPECT_TRUE(page.extraSamples.empty());
  }
  EXPECT_EQ((*pages)[0].width, 5u);
  EXPECT_EQ((*pages)[0].height, 300u);
  EXPECT_GT((*pages)[0].rowsPerStrip, 1u) << "not one row per strip";
  EXPECT_EQ((*pages)[0].samples, Bytes(5 * 300, 90));
  EXPECT_EQ(Samples((*pages)[1], 0, 3), (Bytes{10, 20, 30}));
  EXPECT_EQ((*pages)[2].samples, (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}

// argb is the premultiplied pixel in the bitmap, and rgb is what the file must hold once alpha is
// divided out.
struct Unpremultiplied {
  Bytes argb;
  Bytes rgb;
};

class MultiPageTiffColours : public testing::TestWithParam<Unpremultiplied> {};

TEST_P(MultiPageTiffColours, RgbIsUnpremultipliedAndPacked) {
  fixtures::TempDir dir;
  // The pixel under test sits at the end of the page, after packing moved it.
  OwnedBitmap image(ColorSpaceModel::RGB, 3, 2, {255, 1, 2, 3});
  // Pixel (2, 1) is the sixth of the page, so its packed samples start at 5 * 3 = 15, the offset
  // read below.
  image.SetPixel(2, 1, GetParam().argb);
  {
    MultiPageTiffFile file(dir.path() / "a.tif", 1);
    ASSERT_TRUE(WritePage(file, image));
  }
  const auto pages = ReadTiff(dir.path() / "a.tif");
  ASSERT_TRUE(pages);
  const TiffPage& page = pages->front();
  EXPECT_EQ(Samples(page, 0, 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(Samples(page, 15, 3), GetParam().rgb);
}

// Alpha 128 gives the factor 65280 / 128 = 510, so 64 becomes 64 * 510 / 256 = 127 after
// truncation and 128 becomes 255. Alpha 255 gives the factor 256, which leaves the colours
// unchanged. Alpha 0 gives black whatever the colour bytes hold.
INSTANTIATE_TEST_SUITE_P(Table, MultiPageTiffColours,
                         testing::Values(Unpremultiplied{{128, 64, 0, 128}, {127, 0, 255}},  // 64 * 510 / 256
                                         Unpremultiplied{{0, 0, 0, 0}, {0, 0, 0}},
                                         Unpremultiplied{{0, 9, 9, 9}, {0, 0, 0}},  // transparent is black
                                         Unpremultiplied{{255, 200, 100, 7}, {200, 100, 7}}));

TEST_F(MultiPageTiff, ExtraAlphaKeepsTheAlphaAsUnassociated) {
  // With the factor 510, red 64 becomes 127, green 32 becomes 63 and blue 128 becomes 255. Alpha
  // stays 128 and moves from first to last place.
  OwnedBitmap image(ColorSpaceModel::RGB, 2, 1, {128, 64, 32, 128});
  MultiPageTiffFile file(path, 1);
  ASSERT_TRUE(WritePage(file, image, true));
  // The file can be read while the writer is still in scope, because its only page was also the
  // last and closed it.
  const auto pages = ReadTiff(path);
  ASSERT_TRUE(pages);
  const TiffPage& page = pages->front();
  EXPECT_EQ(page.samplesPerPixel, 4);
  EXPECT_EQ(page.extraSamples, std::vector<int>{EXTRASAMPLE_UNASSALPHA});
  EXPECT_EQ(page.samples, (Bytes{127, 63, 255, 128, 127, 63, 255, 128}));
}

TEST_F(MultiPageTiff, ARunCutShortKeepsThePagesWrittenSoFar) {
  OwnedBitmap image(ColorSpaceModel::Gray, 2, 2, {0});
  {
    // One page of three is written, so the file is still open when the block ends. The destructor
    // has to finish it, and the checks must come after the block.
    MultiPageTiffFile file(path, 3);
    ASSERT_TRUE(WritePage(file, image));
  }
  EXPECT_EQ(dir.Files(), Strings{"report.tiff"});
  const auto pages = ReadTiff(path);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 1u);
  // The page keeps the announced total of 3 although it is the only one in the file.
  EXPECT_EQ(pages->front().pageNumber, (std::array<int, 2>{0, 3}));
}

TEST_F(MultiPageTiff, NoPageWrittenLeavesNoFile) {
  {
    MultiPageTiffFile file(path, 1);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(dir.Files().size(), 1u) << "the temporary file exists while open";
    // Closing without a page counts as failure, and the temporary file must be gone afterwards.
    EXPECT_FALSE(file.Close());
  }
  EXPECT_EQ(dir.Files(), Strings{});
}

TEST_F(MultiPageTiff, ReplacesAnExistingFile) {
  // The old content is 100 equal bytes and no TIFF, so the successful read below shows that it was
  // replaced.
  codec_readers::WriteBytes(path, Bytes(100, 7));
  OwnedBitmap image(ColorSpaceModel::Gray, 2, 2, {0});
  MultiPageTiffFile file(path, 1);
  ASSERT_TRUE(WritePage(file, image));
  EXPECT_TRUE(ReadTiff(path));
}

TEST_F(MultiPageTiff, UnwritableFolderDoesNotOpen) {
  OwnedBitmap image(ColorSpaceModel::Gray, 2, 2, {0});
  // The parent folder does not exist, so opening fails in the constructor. The object must still
  // answer later calls with false.
  MultiPageTiffFile file(dir.path() / "missing" / "a.tif", 1);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(WritePage(file, image));
  EXPECT_FALSE(file.Close());
}

TEST_F(MultiPageTiff, PagesAfterTheLastAreRefused) {
  OwnedBitmap image(ColorSpaceModel::Gray, 2, 2, {0});
  MultiPageTiffFile file(path, 1);
  ASSERT_TRUE(WritePage(file, image));
  // The first page used up the announced count and closed the file, so a further page is refused
  // without spoiling the result that Close reports.
  EXPECT_FALSE(WritePage(file, image));
  EXPECT_TRUE(file.Close()) << "a later Close repeats the first answer";
}

// An empty compression means none was requested. stored holds the expected samples of one pixel,
// so its length also serves as the sample count per pixel.
struct SingleImageCase {
  const char* name;
  ColorSpaceModel model;
  Bytes pixel;
  std::optional<int> compression;
  int samplesPerPixel;
  int photometric;
  std::vector<int> extraSamples;
  int expectedCompression;
  Bytes stored;
};

class TiffImage : public testing::TestWithParam<SingleImageCase> {};

TEST_P(TiffImage, EncodesOneDirectoryInTheBitmapsModel) {
  const SingleImageCase& c = GetParam();
  fixtures::TempDir dir;
  // Five spare bytes per row make the stride 17 for the four-byte models and 8 for gray.
  OwnedBitmap image(c.model, 3, 70, c.pixel, 5);  // padded rows
  ImageProperties properties;
  properties.dpiWidth = 150.0f;
  properties.dpiHeight = 150.0f;
  properties.tiffCompression = c.compression;
  Bytes out;
  ASSERT_TRUE(pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::TIFF, image.bitmap, properties, out));
  codec_readers::WriteBytes(dir.path() / "page.tiff", out);
  const auto pages = ReadTiff(dir.path() / "page.tiff");
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 1u);
  const TiffPage& page = pages->front();
  EXPECT_EQ(page.width, 3u);
  EXPECT_EQ(page.height, 70u);
  EXPECT_EQ(page.samplesPerPixel, c.samplesPerPixel);
  EXPECT_EQ(page.photometric, c.photometric);
  EXPECT_EQ(page.extraSamples, c.extraSamples);
  EXPECT_EQ(page.compression, c.expectedCompression);
  EXPECT_EQ(page.xResolution, 150.0f);
  EXPECT_EQ(page.resolutionUnit, RESUNIT_INCH);
  // The ink set only has meaning for separated images, so the other cases skip it.
  if (c.photometric == PHOTOMETRIC_SEPARATED) {
    EXPECT_EQ(page.inkSet, std::optional<int>(INKSET_CMYK));
  }
  ASSERT_EQ(page.samples.size(), 3u * 70u * c.stored.size());
  // Compares the last pixel, which follows the padding of 69 rows; padding copied into the file
  // would shift it. An opaque RGB page has 3 * 70 * 3 = 630 samples, so this reads 627 to 629.
  EXPECT_EQ(Samples(page, page.samples.size() - c.stored.size(), c.stored.size()), c.stored);
}

// Opaque RGB loses its alpha and has three samples. The translucent pixel {128, 64, 0, 128} keeps
// it as a fourth, moved to the end and marked as associated, with the colours unchanged: {64, 0,
// 128, 128}. Code 5 selects LZW, and no code leaves the data uncompressed.
INSTANTIATE_TEST_SUITE_P(
    Table, TiffImage,
    testing::Values(
        SingleImageCase{"OpaqueRgb", ColorSpaceModel::RGB, {255, 1, 2, 3}, 5, 3, PHOTOMETRIC_RGB, {}, COMPRESSION_LZW,
                        {1, 2, 3}},
        // Premultiplied data keeps its premultiplied values.
        SingleImageCase{"TranslucentRgb", ColorSpaceModel::RGB, {128, 64, 0, 128}, 5, 4, PHOTOMETRIC_RGB,
                        {EXTRASAMPLE_ASSOCALPHA}, COMPRESSION_LZW, {64, 0, 128, 128}},
        SingleImageCase{"Cmyk", ColorSpaceModel::CMYK, {10, 20, 30, 40}, 5, 4, PHOTOMETRIC_SEPARATED, {},
                        COMPRESSION_LZW, {10, 20, 30, 40}},
        SingleImageCase{"GrayUncompressed", ColorSpaceModel::Gray, {200}, std::nullopt, 1, PHOTOMETRIC_MINISBLACK, {},
                        COMPRESSION_NONE, {200}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
