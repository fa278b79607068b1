// Pages drawn in bands of rows and streamed into their writers: the files
// must show the same pixels as the page drawn whole.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::FixturePage;
using fixtures::Request;
using fixtures::TempDir;

namespace {

constexpr std::uint64_t kOneMegabyte = 1 << 20;

// Lines, curves and fills that meet band edges at every slant.
const char* const kVectorContent =
    "0 0 1 rg 72 72 144 144 re f\n"
    "1 0 0 RG 5 w 50 700 m 550 100 l S\n"
    "0 0.6 0 rg 306 396 m 406 396 l 406 451 361 496 306 496 c 251 496 206 451 206 396 c 206 341 251 296 306 296 c f\n"
    "0.2 g 1 w 72 600 m 540 620 l 300 760 l h S\n";

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converts page 1 of `pdf` whole and in bands of about `budget` bytes, into
// folders "whole" and "bands" under `dir`.
struct TwoWays {
  fs::path whole;
  fs::path bands;
};
TwoWays ConvertTwoWays(const fs::path& pdf, const fs::path& dir, std::int32_t type, std::int64_t dpi,
                       std::uint64_t budget, std::int32_t colorModel = pictavel::kColorModelRGB) {
  TwoWays out{dir / "whole", dir / "bands"};
  for (const fs::path& folder : {out.whole, out.bands}) {
    fs::create_directories(folder);
    Request request(pdf, folder, type, dpi);
    request.Pages(pictavel::kPageRangeOnePage, 1, 1);
    request.record.options.colorModel = colorModel;
    if (folder == out.bands) request.record.bandMemoryBytes = budget;
    EXPECT_EQ(request.Run(), 1) << pdf << " into " << folder;
  }
  return out;
}

fs::path OnlyFile(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  EXPECT_EQ(files.size(), 1u) << folder;
  return files.empty() ? fs::path() : files.front();
}

std::size_t DifferingPixels(const fixtures::DecodedImage& a, const fixtures::DecodedImage& b) {
  const std::size_t n = static_cast<std::size_t>(a.components + (a.alpha ? 1 : 0));
  std::size_t differing = 0;
  for (std::size_t i = 0; i + n <= a.samples.size(); i += n) {
    if (!std::equal(a.samples.begin() + i, a.samples.begin() + i + n, b.samples.begin() + i)) ++differing;
  }
  return differing;
}

}  // namespace

// A letter page at 600 dpi with a 1 MB budget: some 50 rows a band, against
// the page drawn whole.
TEST(BandedRendering, PagesMatchTheWholePageDrawing) {
  TempDir dir;
  const fs::path vector = dir.path() / "vector.pdf";
  fixtures::WritePdf(vector, {FixturePage{"0 0 612 792", "", 0, kVectorContent}});
  struct Case {
    fs::path pdf;
    std::size_t allowedPerMille;  // of the page's pixels
  };
  const Case cases[] = {{vector, 1},
                        {Corpus("tracemonkey.pdf"), 1},
                        {Corpus("alphatrans.pdf"), 5},
                        {Corpus("images-two-sizes.pdf"), 20},
                        {Corpus("knockout-groups.pdf"), 5}};
  for (const Case& c : cases) {
    const fs::path& pdf = c.pdf;
    const fs::path work = dir.path() / pdf.stem();
    const TwoWays files = ConvertTwoWays(pdf, work, pictavel::kImageTypePNG, 600, kOneMegabyte);
    const auto whole = fixtures::ReadImage(OnlyFile(files.whole));
    const auto bands = fixtures::ReadImage(OnlyFile(files.bands));
    ASSERT_TRUE(whole && bands) << pdf;
    ASSERT_EQ(whole->width, bands->width);
    ASSERT_EQ(whole->height, bands->height);
    ASSERT_EQ(whole->samples.size(), bands->samples.size());
    const std::size_t pixels = static_cast<std::size_t>(whole->width) * static_cast<std::size_t>(whole->height);
    const std::size_t differing = DifferingPixels(*whole, *bands);
    // The renderer clips what it draws to the band: a slanted edge that
    // crosses a band's top is walked from the clipped point, and an image is
    // scaled for the visible part only, so anti-aliased edges and scaled
    // images can come out a level or so apart, never more than a sliver.
    EXPECT_LE(differing, pixels * c.allowedPerMille / 1000) << pdf;
    std::printf("%s: %zu of %zu pixels differ\n", pdf.filename().c_str(), differing, pixels);
    fs::remove_all(work);
  }
}
