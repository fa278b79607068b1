// Our deflate for PNG rows: every stream must inflate with zlib to exactly
// its input, whatever the input; and a real page must survive as PNG pixel
// for pixel.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "formats/io/FastDeflate.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pictavel::platform::CompressZlib;
using pictavel::platform::ImageRowShape;

// A small fixed pseudo-random source, so that failures repeat.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  std::uint8_t Byte() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state_ >> 24);
  }

 private:
  std::uint32_t state_;
};

Bytes RandomBytes(std::size_t n, std::uint32_t seed = 7) {
  Noise noise(seed);
  Bytes b(n);
  for (auto& v : b) v = noise.Byte();
  return b;
}

// Runs of random length and value, from one byte to a few thousand.
Bytes Runs(std::size_t n) {
  Noise noise(11);
  Bytes b;
  while (b.size() < n) {
    const std::size_t run = 1 + (noise.Byte() % 4 == 0 ? noise.Byte() * 16u : noise.Byte() % 8u);
    b.insert(b.end(), std::min(run, n - b.size()), noise.Byte());
  }
  return b;
}

// Filtered-PNG-like rows: a filter byte, white, a band of noise (text and
// pictures) that often repeats the row above exactly or with a change.
Bytes PageRows(std::size_t rowBytes, std::size_t rows) {
  Noise noise(3);
  Bytes b;
  Bytes row(rowBytes, 0xFF);
  for (std::size_t r = 0; r < rows; ++r) {
    const int kind = noise.Byte() % 4;
    if (kind == 0) {
      for (std::size_t x = rowBytes / 4; x < rowBytes / 2; ++x) row[x] = noise.Byte();
    } else if (kind == 1) {
      row[noise.Byte() % rowBytes] ^= 0x20;
    }
    b.push_back(static_cast<std::uint8_t>(kind % 3));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

struct DeflateCase {
  std::string name;
  std::function<Bytes()> input;
  ImageRowShape shape;
  double largestRatio;  // compressed size / input size at most (plus a fixed allowance)
};

class FastDeflateRoundTrip : public testing::TestWithParam<DeflateCase> {};

TEST_P(FastDeflateRoundTrip, InflatesToTheInput) {
  const DeflateCase& c = GetParam();
  const Bytes input = c.input();
  // The stream is appended: what the buffer held stays.
  Bytes out = {'P', 'N', 'G'};
  const std::size_t written = CompressZlib(input.data(), input.size(), out, c.shape);
  ASSERT_EQ(out.size(), 3 + written);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{'P', 'N', 'G'}));
  EXPECT_LE(written, input.size() * c.largestRatio + 64);

  Bytes back(input.size() + 1);  // room for one byte too many
  uLongf backSize = back.size();
  ASSERT_EQ(uncompress(back.data(), &backSize, out.data() + 3, written), Z_OK);
  back.resize(backSize);
  EXPECT_TRUE(back == input) << "inflated " << backSize << " bytes of " << input.size();
}

constexpr std::size_t kMiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Inputs, FastDeflateRoundTrip,
    testing::Values(
        DeflateCase{"Empty", [] { return Bytes{}; }, {}, 0},
        DeflateCase{"OneByte", [] { return Bytes{42}; }, {}, 1},
        DeflateCase{"AllZeros", [] { return Bytes(kMiB, 0); }, {}, 0.01},
        DeflateCase{"LongRuns", [] { return Runs(kMiB); }, {}, 0.1},
        // Incompressible: stored blocks, a few bytes over the input at most.
        DeflateCase{"Random", [] { return RandomBytes(300000); }, {}, 1.001},
        DeflateCase{"RepeatedRows", [] { return PageRows(3 * 1275 + 1, 400); }, {3 * 1275 + 1, 3}, 0.2},
        DeflateCase{"RowsOfOneByteSamples", [] { return PageRows(300 + 1, 300); }, {300 + 1, 1}, 0.3},
        // Around the 65535-byte limit of a stored block and the token count
        // of a Huffman block (one token a byte for noise).
        DeflateCase{"Random65535", [] { return RandomBytes(65535); }, {}, 1.001},
        DeflateCase{"Random65536", [] { return RandomBytes(65536); }, {}, 1.001},
        DeflateCase{"Random65537", [] { return RandomBytes(65537); }, {}, 1.001},
        DeflateCase{"Random32767", [] { return RandomBytes(32767); }, {}, 1.001},
        DeflateCase{"Random32769", [] { return RandomBytes(32769); }, {}, 1.001},
        // Short noise among runs: both kinds of block, and the window's edge.
        DeflateCase{"NoiseBetweenRuns",
                    [] {
                      Bytes b = Runs(40000);
                      const Bytes noise = RandomBytes(40000, 5);
                      b.insert(b.end(), noise.begin(), noise.end());
                      const Bytes runs = Runs(70000);
                      b.insert(b.end(), runs.begin(), runs.end());
                      return b;
                    },
                    {},
                    0.7},
        DeflateCase{"Over16MiB", [] { return PageRows(3 * 2550 + 1, 17 * kMiB / (3 * 2550 + 1)); },
                    {3 * 2550 + 1, 3}, 0.2}),
    [](const testing::TestParamInfo<DeflateCase>& test) { return test.param.name; });

// A page through the whole engine: the PNG must hold exactly the pixels the
// TIFF writer (LZW through libtiff, no code of ours in the compression)
// stores for the same page.
TEST(FastDeflatePage, RealPageDecodesToTheRenderedPixels) {
  fixtures::TempDir pngDir, tiffDir;
  fixtures::Request png(fixtures::Corpus("tracemonkey.pdf"), pngDir.path(), pictavel::ImageType::PNG, 150);
  png.Pages(1, 1, 1);
  ASSERT_EQ(png.Run(), 1);
  fixtures::Request tiff(fixtures::Corpus("tracemonkey.pdf"), tiffDir.path(), pictavel::ImageType::TIFF, 150);
  tiff.Pages(1, 1, 1);
  ASSERT_EQ(tiff.Run(), 1);
  ASSERT_EQ(pngDir.Files().size(), 1u);
  ASSERT_EQ(tiffDir.Files().size(), 1u);

  std::ifstream file(pngDir.path() / pngDir.Files()[0], std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(file)), {});
  const auto decoded = codec_readers::ReadPng(bytes);
  ASSERT_TRUE(decoded);
  const auto pages = codec_readers::ReadTiff(tiffDir.path() / tiffDir.Files()[0]);
  ASSERT_TRUE(pages && pages->size() == 1);
  const auto& reference = pages->front();
  ASSERT_EQ(decoded->width, static_cast<int>(reference.width));
  ASSERT_EQ(decoded->height, static_cast<int>(reference.height));
  ASSERT_EQ(decoded->channels, 3);
  ASSERT_EQ(reference.samplesPerPixel, 3);
  EXPECT_TRUE(decoded->samples == reference.samples);
}

}  // namespace
