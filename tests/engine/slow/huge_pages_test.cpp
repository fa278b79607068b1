// Pages far beyond one bitmap's memory, and the pixel comparison of banded
// and whole pages at print resolution. Slow: run apart from the engine
// tests (label "slow") and never under the sanitizers.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/Banding.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

extern char** environ;

namespace fs = std::filesystem;
using banding::ConvertTwoWays;
using banding::kVectorContent;
using banding::OnlyFile;
using banding::TwoWays;
using fixtures::Corpus;
using fixtures::FixturePage;
using fixtures::TempDir;

namespace {

constexpr std::uint64_t kOneMegabyte = 1 << 20;

std::size_t DifferingPixels(const fixtures::DecodedImage& a, const fixtures::DecodedImage& b) {
  const std::size_t n = static_cast<std::size_t>(a.components + (a.alpha ? 1 : 0));
  std::size_t differing = 0;
  for (std::size_t i = 0; i + n <= a.samples.size(); i += n) {
    if (!std::equal(a.samples.begin() + i, a.samples.begin() + i + n, b.samples.begin() + i)) ++differing;
  }
  return differing;
}


struct ChildRun {
  int exitStatus = -1;
  long peakKilobytes = 0;  // the child's peak resident set
};

// Runs the converter as a child process and reads its peak memory.
ChildRun RunConverter(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{PICTAVEL_CLI_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  ChildRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct PngCheck {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t inflatedBytes = 0;
  bool streamEnded = false;  // the zlib stream ended, its checksum right
  bool endChunk = false;
};

// Walks the chunks and inflates every IDAT, a piece at a time.
PngCheck CheckPng(const fs::path& path) {
  PngCheck check;
  std::ifstream in(path, std::ios::binary);
  unsigned char head[8];
  if (!in.read(reinterpret_cast<char*>(head), 8)) return check;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return check;
  std::vector<unsigned char> data, out(1 << 20);
  for (;;) {
    unsigned char chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
    const std::uint32_t length = BigEndian32(chunk);
    data.resize(length + 4);
    if (!in.read(reinterpret_cast<char*>(data.data()), length + 4)) break;
    if (std::memcmp(chunk + 4, "IHDR", 4) == 0) {
      check.width = BigEndian32(data.data());
      check.height = BigEndian32(data.data() + 4);
    } else if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
      z.next_in = data.data();
      z.avail_in = length;
      while (z.avail_in > 0 && !check.streamEnded) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        check.inflatedBytes += out.size() - z.avail_out;
        if (result == Z_STREAM_END) check.streamEnded = true;
        else if (result != Z_OK) break;
      }
    } else if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      check.endChunk = true;
    }
  }
  inflateEnd(&z);
  return check;
}

struct JpegSize {
  unsigned width = 0;
  unsigned height = 0;
};

std::optional<JpegSize> ReadJpegSize(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  const JpegSize size{info.image_width, info.image_height};
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  if (!ok) return std::nullopt;
  return size;
}

}  // namespace

// A letter page at 4,608 dpi is 39,168 x 50,688 pixels: 7.9 GB as one
// bitmap. Drawn in bands under the default budget the converter stays far
// below that. PNG, JPEG and JPEG 2000 in colour; TIFF in gray, as its LZW
// coder alone would take over a minute on the colour page. What is checked
// is memory: the time limit is lifted so that a busy machine cannot fail a
// page by its clock.
TEST(HugePages, LetterAt4608DpiConvertsInLittleMemory) {
  TempDir dir;
  const fs::path pdf = dir.path() / "letter.pdf";
  fixtures::WritePdf(pdf, {FixturePage{"0 0 612 792", "", 0, kVectorContent}});
  constexpr std::uint32_t kWidth = 39168, kHeight = 50688;
  constexpr long kPeakLimitKilobytes = 600 * 1024;

  struct Case {
    const char* type;
    const char* color;
    const char* file;
  };
  for (const Case& c : {Case{"png", "rgb", "letter.png"}, Case{"jpeg", "rgb", "letter.jpg"},
                        Case{"jp2", "rgb", "letter.jp2"}, Case{"tiff", "gray", "letter.tiff"}}) {
    const fs::path folder = dir.path() / c.type;
    const ChildRun run =
        RunConverter({"--quiet", "-t", c.type, "--color", c.color, "-r", "4608", "--page-time-limit", "86400", "-o",
                      folder.string(), pdf.string()});
    ASSERT_EQ(run.exitStatus, 0) << c.type;
    EXPECT_LT(run.peakKilobytes, kPeakLimitKilobytes) << c.type;
    std::printf("%s: peak resident set %ld KiB\n", c.type, run.peakKilobytes);
    const fs::path file = folder / c.file;
    ASSERT_TRUE(fs::exists(file)) << c.type;
    if (std::string(c.type) == "png") {
      const PngCheck png = CheckPng(file);
      EXPECT_EQ(png.width, kWidth);
      EXPECT_EQ(png.height, kHeight);
      EXPECT_TRUE(png.streamEnded);
      EXPECT_TRUE(png.endChunk);
      EXPECT_EQ(png.inflatedBytes, std::uint64_t{kHeight} * (1 + 3 * std::uint64_t{kWidth}));
    } else if (std::string(c.type) == "jpeg") {
      const auto size = ReadJpegSize(file);
      ASSERT_TRUE(size);
      EXPECT_EQ(size->width, kWidth);
      EXPECT_EQ(size->height, kHeight);
    } else if (std::string(c.type) == "jp2") {
      // Every tile decodes: the page at an eighth of its size, by OpenJPEG's
      // own tool.
      const fs::path small = folder / "small.ppm";
      const std::string said = codec_readers::RunCommand("opj_decompress -r 3 -i '" + file.string() + "' -o '" +
                                                         small.string() + "' 2>&1").value_or("");
      std::ifstream ppm(small, std::ios::binary);
      std::string magic, comment, size;
      std::getline(ppm, magic);
      std::getline(ppm, comment);
      std::getline(ppm, size);
      EXPECT_EQ(magic, "P6") << said;
      EXPECT_EQ(size, std::to_string(kWidth / 8) + " " + std::to_string(kHeight / 8)) << said;
    } else {
      TIFF* tiff = TIFFOpen(file.c_str(), "r");
      ASSERT_NE(tiff, nullptr);
      std::uint32_t width = 0, height = 0;
      TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
      EXPECT_EQ(width, kWidth);
      EXPECT_EQ(height, kHeight);
      // The last row decodes, and the page's bottom margin is white.
      std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
      EXPECT_EQ(TIFFReadScanline(tiff, row.data(), kHeight - 1, 0), 1);
      EXPECT_EQ(row[kWidth / 2], 255);
      TIFFClose(tiff);
    }
    fs::remove_all(folder);
  }
}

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
    const TwoWays files = ConvertTwoWays(pdf, work, pictavel::ImageType::PNG, 600, kOneMegabyte);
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

