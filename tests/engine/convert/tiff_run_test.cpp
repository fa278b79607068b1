// TIFF output of whole documents, read back with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "support/Convert.h"
#include "support/Fixtures.h"

using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;

namespace {

// The field widths must match what libtiff writes through the pointers for each tag: 16 bits for
// most, 32 for the subfile type and the width. A tag missing from the file leaves its field at 0.
struct Directory {
  uint16_t photometric = 0, samples = 0, compression = 0, page = 0, pages = 0;
  uint32_t subfileType = 0, width = 0;
};

// Answers one entry for each directory, in file order, or an empty list when the file does not
// open. TIFFOpen has already read the first directory, so the loop records before it moves on;
// starting with TIFFReadDirectory would skip the first page.
std::vector<Directory> ReadDirectories(const std::filesystem::path& path) {
  std::vector<Directory> directories;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return directories;
  do {
    Directory d;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d.photometric);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &d.compression);
    // This tag carries two values, the page's index and the total, and so takes two pointers.
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &d.page, &d.pages);
    TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &d.subfileType);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d.width);
    directories.push_back(d);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return directories;
}

}  // namespace

TEST(TiffRuns, MultiPageTiffHoldsEveryPageInOneFile) {
  TempDir out;
  Request request(Corpus("tracemonkey.pdf"), out.path(), pictavel::ImageType::MultiPageTIFF, 20);
  request.Pages(2, 1, 3);
  ASSERT_EQ(request.Run(), 1);
  ASSERT_EQ(out.Files(), std::vector<std::string>{"tracemonkey.tiff"});
  const auto directories = ReadDirectories(out.path() / "tracemonkey.tiff");
  ASSERT_EQ(directories.size(), 3u);
  for (uint16_t i = 0; i < 3; ++i) {
    // Page numbers in the file count from 0, and the total is that of the run, 3, not the
    // document's 14.
    EXPECT_EQ(directories[i].page, i);
    EXPECT_EQ(directories[i].pages, 3);
    // 2 is the TIFF flag for one page of a multi-page file.
    EXPECT_EQ(directories[i].subfileType, 2u);
    EXPECT_EQ(directories[i].compression, COMPRESSION_LZW);
    EXPECT_EQ(directories[i].photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(directories[i].samples, 3);
    // At 20 dots per inch a page 612 points wide gives 612 * 20 / 72 = 170 pixels.
    EXPECT_EQ(directories[i].width, 170u);
  }
}

TEST(TiffRuns, CancelledMultiPageRunKeepsThePagesWritten) {
  // Cancelled once the third page has reported: that page stops before
  // writing, so the file keeps two pages.
  class CancelAtThird : public pictavel::ConversionProgress {
   public:
    // Turns true with the third report and stays so, since the count only grows.
    bool IsCancelled() override { return reports_ >= 3; }
    void PageStarted(std::int64_t) override { ++reports_; }

   private:
    int reports_ = 0;
  } target;
  TempDir out;
  Request request(Corpus("tracemonkey.pdf"), out.path(), pictavel::ImageType::MultiPageTIFF, 20);
  request.record.progress = &target;
  // The result is not checked: what matters is the file that a cancelled run leaves behind.
  request.Run();
  ASSERT_EQ(out.Files(), std::vector<std::string>{"tracemonkey.tiff"});
  EXPECT_EQ(ReadDirectories(out.path() / "tracemonkey.tiff").size(), 2u);
}

// The image type decides the ink layout: even with RGB or Gray asked for, the file must hold four
// separated samples a pixel.
TEST(TiffRuns, CmykTiffIsSeparatedWhateverTheColourModel) {
  for (pictavel::ColorModel model : {pictavel::ColorModel::RGB, pictavel::ColorModel::Gray, pictavel::ColorModel::CMYK}) {
    TempDir out;
    Request request(Corpus("cmyk-jpeg.pdf"), out.path(), pictavel::ImageType::TIFFCMYK, 20);
    request.record.options.colorModel = model;
    ASSERT_EQ(request.Run(), 1);
    const auto directories = ReadDirectories(out.path() / "cmyk-jpeg.tiff");
    ASSERT_EQ(directories.size(), 1u) << model;
    EXPECT_EQ(directories[0].photometric, PHOTOMETRIC_SEPARATED) << model;
    EXPECT_EQ(directories[0].samples, 4) << model;
    EXPECT_EQ(directories[0].compression, COMPRESSION_LZW) << model;
  }
}

// Pages are drawn on opaque white, so transparency groups inside them must
// not leave a partly transparent image behind.
TEST(TiffRuns, TransparentContentStillGivesAnOpaquePage) {
  for (const char* file : {"alphatrans.pdf", "babel-logo.ai", "knockout-groups.pdf"}) {
    TempDir out;
    Request request(Corpus(file), out.path(), pictavel::ImageType::TIFF, 30);
    request.Pages(1, 1, 1);
    ASSERT_EQ(request.Run(), 1) << file;
    // The name is taken from the listing, because it has a page number only when the document has
    // more than one page.
    const auto files = out.Files();
    ASSERT_EQ(files.size(), 1u);
    const auto directories = ReadDirectories(out.path() / files[0]);
    ASSERT_EQ(directories.size(), 1u);
    // Three samples are red, green and blue alone; a kept alpha channel would make four.
    EXPECT_EQ(directories[0].samples, 3) << file;
  }
}
