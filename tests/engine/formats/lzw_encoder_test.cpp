// Our TIFF LZW read back by libtiff's own decoder and by a strict one that
// also wants EndOfInformation where every reader looks for it: strips whose code table
// fills (long runs, random bytes), strips that end just as it fills, input
// handed over in pieces that end mid-code, and the TIFF writers' pages in
// every colour model next to the same page written uncompressed.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>

#include "formats/ImageEncoder.h"
#include "formats/TiffWriter.h"
#include "formats/io/LzwEncoder.h"
#include "support/CodecReaders.h"
#include "support/Fixtures.h"

namespace {

using codec_readers::OwnedBitmap;
using codec_readers::ReadTiff;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::LzwEncoder;
using Bytes = std::vector<std::uint8_t>;

// `strip` decoded by libtiff as the only strip of a gray image one row of
// `size` bytes; empty when libtiff cannot decode it to that size.
Bytes DecodeStrip(std::span<const std::uint8_t> strip, std::size_t size, const std::filesystem::path& path) {
  TIFF* out = TIFFOpen(path.c_str(), "w");
  if (out == nullptr) return {};
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(size));
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1u);
  const auto length = static_cast<tmsize_t>(strip.size());
  const bool written = TIFFWriteRawStrip(out, 0, const_cast<std::uint8_t*>(strip.data()), length) == length;
  TIFFClose(out);
  if (!written) return {};
  TIFF* in = TIFFOpen(path.c_str(), "r");
  if (in == nullptr) return {};
  Bytes decoded(size);
  const tmsize_t got = TIFFReadEncodedStrip(in, 0, decoded.data(), static_cast<tmsize_t>(size));
  TIFFClose(in);
  if (got != static_cast<tmsize_t>(size)) decoded.clear();
  return decoded;
}

// A reader that takes nothing on trust: ClearCode first, codes widened one
// early, never wider than 12 bits, EndOfInformation at the width of the
// codes before it and nothing after it but padding. nullopt when the strip
// breaks any of that.
std::optional<Bytes> StrictDecode(std::span<const std::uint8_t> strip) {
  std::size_t bit = 0;
  int width = 9;
  const auto read = [&]() -> int {
    if (bit + static_cast<std::size_t>(width) > strip.size() * 8) return -1;
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code = code << 1 | (strip[bit / 8] >> (7 - bit % 8) & 1);
    return code;
  };
  if (read() != 256) return std::nullopt;
  std::vector<Bytes> table;
  const auto startOver = [&] {
    table.assign(258, {});
    for (int byte = 0; byte < 256; ++byte) table[byte] = {static_cast<std::uint8_t>(byte)};
    width = 9;
  };
  startOver();
  Bytes out;
  int previous = -1;
  for (;;) {
    const int code = read();
    if (code < 0) return std::nullopt;  // no EndOfInformation
    if (code == 257) break;
    if (code == 256) {
      startOver();
      previous = -1;
      continue;
    }
    Bytes string;
    if (code < static_cast<int>(table.size()) && (code < 256 || code >= 258)) {
      string = table[code];
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      string = table[previous];
      string.push_back(string.front());
    } else {
      return std::nullopt;
    }
    if (previous >= 0) {
      table.push_back(table[previous]);
      table.back().push_back(string.front());
      if (table.size() + 1 == (std::size_t{1} << width)) {
        if (width == 12) return std::nullopt;  // the table should have started over
        ++width;
      }
    }
    out.insert(out.end(), string.begin(), string.end());
    previous = code;
  }
  if ((bit + 7) / 8 != strip.size()) return std::nullopt;
  return out;
}

Bytes Encode(LzwEncoder& encoder, const Bytes& input, std::size_t piece) {
  for (std::size_t at = 0; at < input.size(); at += piece) {
    encoder.Encode(input.data() + at, std::min(piece, input.size() - at));
  }
  const auto strip = encoder.EndStrip();
  return {strip.begin(), strip.end()};
}

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Runs of random length of a few values, as on a page: white, black, a gray
// and now and then any byte.
Bytes PageLikeBytes(std::size_t size, unsigned seed, std::size_t longestRun) {
  std::mt19937 random(seed);
  const std::uint8_t usual[] = {255, 0, 128};
  Bytes bytes;
  while (bytes.size() < size) {
    const std::size_t run = 1 + random() % longestRun;
    const std::uint8_t value = random() % 4 == 3 ? static_cast<std::uint8_t>(random()) : usual[random() % 3];
    bytes.insert(bytes.end(), std::min(run, size - bytes.size()), value);
  }
  return bytes;
}

Bytes Repeated(const Bytes& pattern, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern[i % pattern.size()];
  return bytes;
}

struct StripCase {
  const char* name;
  Bytes input;
};

class LzwStrip : public testing::TestWithParam<StripCase> {};

TEST_P(LzwStrip, ReadersDecodeItAndPiecesMakeTheSameStrip) {
  const Bytes& input = GetParam().input;
  fixtures::TempDir dir;
  LzwEncoder encoder;
  const Bytes whole = Encode(encoder, input, input.size());
  EXPECT_EQ(DecodeStrip(whole, input.size(), dir.path() / "strip.tif"), input);
  EXPECT_EQ(StrictDecode(whole), input);
  for (std::size_t piece : {1, 7, 4099}) {
    EXPECT_EQ(Encode(encoder, input, piece), whole) << "in pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LzwStrip,
    testing::Values(StripCase{"OneByte", {42}}, StripCase{"TwoBytes", {0, 0}},
                    // A run long enough to fill the table more than once.
                    StripCase{"LongRun", Bytes(std::size_t{16} << 20, 255)},
                    StripCase{"Random", RandomBytes(300000, 1)},
                    StripCase{"PageLikeShortRuns", PageLikeBytes(400000, 2, 40)},
                    StripCase{"PageLikeLongRuns", PageLikeBytes(2000000, 3, 3000)},
                    StripCase{"RgbPattern", Repeated({200, 30, 40, 200, 30, 41}, 200000)}),
    [](const auto& test) { return std::string(test.param.name); });

// Random bytes fill the table after about 3,900 of them; one of these
// lengths ends the strip with the table one code short of full, another
// just after it started over.
TEST(LzwStripEnd, EveryLengthAroundAFullTableDecodesStrictly) {
  fixtures::TempDir dir;
  const Bytes random = RandomBytes(4400, 4);
  LzwEncoder encoder;
  for (std::size_t size = 3700; size <= random.size(); ++size) {
    const Bytes input(random.begin(), random.begin() + static_cast<std::ptrdiff_t>(size));
    const Bytes strip = Encode(encoder, input, input.size());
    ASSERT_EQ(DecodeStrip(strip, size, dir.path() / "strip.tif"), input) << size << " bytes";
    ASSERT_EQ(StrictDecode(strip), input) << size << " bytes";
  }
}

// A page of runs and noise in `model`, every pixel opaque unless
// `translucent`.
OwnedBitmap NoisyPage(ColorSpaceModel model, int width, int height, bool translucent) {
  OwnedBitmap image(model, width, height, Bytes(static_cast<std::size_t>(BytesPerPixel(model)), 0), 3);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(model));
  const Bytes samples = PageLikeBytes(rowBytes * static_cast<std::size_t>(height), 5, 60);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.Pixel(0, y);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y)), rowBytes, row);
    if (model != ColorSpaceModel::RGB) continue;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = row + 4 * x;
      pixel[0] = translucent ? std::max({pixel[1], pixel[2], pixel[3]}) : 255;  // premultiplied
    }
  }
  return image;
}

Bytes SinglePageSamples(const OwnedBitmap& image, std::optional<int> compression, const std::filesystem::path& path) {
  pictavel::platform::ImageProperties properties;
  properties.tiffCompression = compression;
  Bytes out;
  if (!pictavel::platform::EncodeImageToBuffer(pictavel::ImageType::TIFF, image.bitmap, properties, out)) return {};
  codec_readers::WriteBytes(path, out);
  const auto pages = ReadTiff(path);
  if (!pages || pages->size() != 1) return {};
  EXPECT_EQ(pages->front().compression, compression ? COMPRESSION_LZW : COMPRESSION_NONE);
  return pages->front().samples;
}

// Rows handed over in bands of uneven heights.
Bytes MultiPageSamples(const OwnedBitmap& image, const std::filesystem::path& path) {
  const auto& b = image.bitmap;
  {
    pictavel::platform::MultiPageTiffFile file(path, 1);
    auto sink = file.BeginPage(b.width, b.height, b.model, 300.0f, 300.0f, false);
    if (!sink) return {};
    for (int top = 0, band = 1; top < b.height; top += band, band = band * 3 + 1) {
      pictavel::platform::PageBitmap rows = b;
      rows.height = std::min(band, b.height - top);
      rows.data = b.data + static_cast<std::size_t>(top) * b.bytesPerRow;
      if (!sink->Rows(rows)) return {};
    }
    if (!sink->Finish()) return {};
  }
  const auto pages = ReadTiff(path);
  return pages && pages->size() == 1 ? pages->front().samples : Bytes{};
}

struct WriterCase {
  const char* name;
  ColorSpaceModel model;
  bool translucent;
  int width;
};

class LzwPages : public testing::TestWithParam<WriterCase> {};

TEST_P(LzwPages, DecodeToTheSamplesOfTheUncompressedPage) {
  const WriterCase& c = GetParam();
  fixtures::TempDir dir;
  // Strips hold about 64 KiB: two full ones and a short one.
  const int stored = c.model == ColorSpaceModel::RGB ? (c.translucent ? 4 : 3) : BytesPerPixel(c.model);
  const int height = 2 * 65536 / (c.width * stored) + 7;
  const OwnedBitmap image = NoisyPage(c.model, c.width, height, c.translucent);
  const Bytes plain = SinglePageSamples(image, std::nullopt, dir.path() / "plain.tif");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(SinglePageSamples(image, 5, dir.path() / "lzw.tif"), plain);
  // The multi-page file stores straight alpha, so only opaque pages match.
  if (!c.translucent) {
    EXPECT_EQ(MultiPageSamples(image, dir.path() / "pages.tif"), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LzwPages,
                         testing::Values(WriterCase{"GrayOnePixelRows", ColorSpaceModel::Gray, false, 1},
                                         WriterCase{"Gray", ColorSpaceModel::Gray, false, 1001},
                                         WriterCase{"Rgb", ColorSpaceModel::RGB, false, 333},
                                         WriterCase{"Rgba", ColorSpaceModel::RGB, true, 7},
                                         WriterCase{"Cmyk", ColorSpaceModel::CMYK, false, 517}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
