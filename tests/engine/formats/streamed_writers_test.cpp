// Writers that take a page's rows in order and hold back parts of the file
// until the last row (Photoshop channels, PICT strips, SGI's switch to
// verbatim storage, JPEG 2000's strips of rows one tile high, PNG's rows
// that filter against the row above and, for small files, its whole page):
// however the rows are cut into bands, and whether the
// file is in memory or on disk, they must write the very file the
// whole-page encoder writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "output/FileOutput.h"
#include "formats/ImageEncoder.h"
#include "formats/io/RowSink.h"
#include "support/Banding.h"
#include "support/CodecReaders.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using codec_readers::OwnedBitmap;
using pictavel::platform::ColorSpaceModel;
using pictavel::platform::ImageProperties;
using pictavel::platform::PageBitmap;
using Bytes = std::vector<std::uint8_t>;

enum class Content {
  Page,       // white rows, flat runs and ramps: packs well
  NoisyLower, // two rows that pack well, then noise: SGI turns verbatim late
  Noise,      // packs nowhere
};

// A deterministic bitmap; RGB pages get a few translucent pixels when
// `translucent`, so the writers that keep alpha do.
OwnedBitmap MakeBitmap(ColorSpaceModel model, int width, int height, Content content, bool translucent) {
  const int channels = pictavel::platform::BytesPerPixel(model);
  OwnedBitmap image(model, width, height, Bytes(4, 255), 3);
  std::uint32_t seed = 2024;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Bytes pixel(static_cast<std::size_t>(channels));
      for (int c = 0; c < channels; ++c) {
        seed = seed * 1103515245u + 12345u;
        const bool noisy = content == Content::Noise || (content == Content::NoisyLower && y >= 2);
        if (noisy) {
          pixel[c] = static_cast<std::uint8_t>(seed >> 16);
        } else {
          pixel[c] = y % 5 < 2 ? 255 : static_cast<std::uint8_t>(x / 9 * 20 + c * 50);
        }
      }
      if (model == ColorSpaceModel::RGB) {
        const unsigned alpha = translucent && (x + 2 * y) % 13 == 0 ? (x * 37) % 256 : 255;
        pixel[0] = static_cast<std::uint8_t>(alpha);
        for (int c = 1; c < 4; ++c) pixel[c] = static_cast<std::uint8_t>(pixel[c] * alpha / 255);
      }
      image.SetPixel(x, y, pixel);
    }
  }
  return image;
}

// Feeds `image` to a fresh sink in bands of `bandRows` rows.
bool WriteInBands(pictavel::ImageType type, const PageBitmap& image, const ImageProperties& properties,
                  int bandRows, pictavel::platform::ByteOutput& output) {
  const auto sink = pictavel::platform::CreateRowSink(type, pictavel::platform::ShapeOf(image), properties, output);
  if (!sink) return false;
  for (int top = 0; top < image.height; top += bandRows) {
    PageBitmap band = image;
    band.data = image.data + static_cast<std::size_t>(top) * image.bytesPerRow;
    band.height = std::min(bandRows, image.height - top);
    if (!sink->Rows(band)) return false;
  }
  return sink->Finish();
}

struct SinkCase {
  const char* label;
  pictavel::ImageType type;
  ColorSpaceModel model;
  int width;
  int height;
  Content content;
  bool translucent;
  // JPEG 2000: a small budget gives small tiles, so rows wait in strips
  // across several rows and columns of tiles.
  std::uint64_t workingMemory = 0;
  bool smallerFiles = false;
};

class StreamedWriter : public testing::TestWithParam<SinkCase> {};

TEST_P(StreamedWriter, WritesTheWholePageFileInAnyBands) {
  const SinkCase& c = GetParam();
  OwnedBitmap image = MakeBitmap(c.model, c.width, c.height, c.content, c.translucent);
  ImageProperties properties;
  properties.dpiWidth = 300.0f;
  properties.dpiHeight = 150.0f;
  properties.hasAlpha = c.translucent;
  properties.workingMemory = c.workingMemory;
  properties.smallerFiles = c.smallerFiles;
  Bytes whole;
  ASSERT_TRUE(pictavel::platform::EncodeImageToBuffer(c.type, image.bitmap, properties, whole));

  fixtures::TempDir dir;
  pictavel::OutputPlacement placement;
  for (const int bandRows : {c.height, 1, 3, 7}) {
    Bytes inMemory;
    pictavel::platform::VectorOutput memory(inMemory);
    EXPECT_TRUE(WriteInBands(c.type, image.bitmap, properties, bandRows, memory)) << bandRows;
    EXPECT_TRUE(inMemory == whole) << "in memory, bands of " << bandRows;

    const fs::path path = dir.path() / ("page " + std::to_string(bandRows));
    pictavel::StreamedFile file(path, placement);
    EXPECT_TRUE(WriteInBands(c.type, image.bitmap, properties, bandRows, file)) << bandRows;
    ASSERT_TRUE(file.Publish());
    EXPECT_TRUE(banding::FileBytes(path) == whole) << "on disk, bands of " << bandRows;
  }
  // Scratch space leaves nothing behind.
  EXPECT_EQ(dir.Files().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamedWriter,
    testing::Values(
        SinkCase{"PhotoshopRgb", pictavel::ImageType::Photoshop, ColorSpaceModel::RGB, 301, 40, Content::Page, false},
        SinkCase{"PhotoshopRgbAlpha", pictavel::ImageType::Photoshop, ColorSpaceModel::RGB, 130, 17, Content::Page, true},
        SinkCase{"PhotoshopGray", pictavel::ImageType::Photoshop, ColorSpaceModel::Gray, 9, 5, Content::Page, false},
        SinkCase{"PhotoshopCmyk", pictavel::ImageType::Photoshop, ColorSpaceModel::CMYK, 140, 23, Content::Noise, false},
        SinkCase{"SgiRgb", pictavel::ImageType::SGI, ColorSpaceModel::RGB, 301, 40, Content::Page, false},
        SinkCase{"SgiRgbAlpha", pictavel::ImageType::SGI, ColorSpaceModel::RGB, 130, 17, Content::Page, true},
        SinkCase{"SgiCmyk", pictavel::ImageType::SGI, ColorSpaceModel::CMYK, 140, 23, Content::Page, false},
        SinkCase{"SgiGrayVerbatimLate", pictavel::ImageType::SGI, ColorSpaceModel::Gray, 200, 41, Content::NoisyLower,
                 false},
        SinkCase{"SgiRgbVerbatim", pictavel::ImageType::SGI, ColorSpaceModel::RGB, 64, 9, Content::Noise, false},
        SinkCase{"SgiNarrow", pictavel::ImageType::SGI, ColorSpaceModel::Gray, 3, 11, Content::Page, false},
        SinkCase{"PictRgbStrips", pictavel::ImageType::PICT, ColorSpaceModel::RGB, 8300, 6, Content::Page, false},
        SinkCase{"PictGray", pictavel::ImageType::PICT, ColorSpaceModel::Gray, 301, 40, Content::Page, false},
        SinkCase{"PictCmykShortRows", pictavel::ImageType::PICT, ColorSpaceModel::CMYK, 1, 9, Content::Noise, false},
        SinkCase{"Jpeg2000RgbTiles", pictavel::ImageType::JPEG2000, ColorSpaceModel::RGB, 300, 290, Content::Page, false,
                 2 << 20},
        SinkCase{"Jpeg2000RgbAlpha", pictavel::ImageType::JPEG2000, ColorSpaceModel::RGB, 130, 17, Content::Page, true},
        SinkCase{"Jpeg2000GrayTiles", pictavel::ImageType::JPEG2000, ColorSpaceModel::Gray, 129, 300, Content::NoisyLower,
                 false, 1 << 20},
        SinkCase{"Jpeg2000Cmyk", pictavel::ImageType::JPEG2000, ColorSpaceModel::CMYK, 140, 23, Content::Noise, false},
        // Gray rows are read in place, so the row above a band is kept apart.
        SinkCase{"PngGray", pictavel::ImageType::PNG, ColorSpaceModel::Gray, 301, 40, Content::Page, false},
        SinkCase{"PngRgbAlpha", pictavel::ImageType::PNG, ColorSpaceModel::RGB, 130, 17, Content::Page, true},
        SinkCase{"PngSmallWhole", pictavel::ImageType::PNG, ColorSpaceModel::RGB, 301, 40, Content::Page, false, 0,
                 true},
        SinkCase{"PngSmallStreamed", pictavel::ImageType::PNG, ColorSpaceModel::Gray, 301, 40, Content::Page, false,
                 1024, true}),
    [](const auto& test) { return std::string(test.param.label); });

// Whether the SGI file is packed is decided on the whole page, as the
// whole-page writer does: the late switch above must really end verbatim.
TEST(StreamedWriter, SgiNoiseEndsVerbatim) {
  for (const Content content : {Content::NoisyLower, Content::Noise}) {
    OwnedBitmap image = MakeBitmap(ColorSpaceModel::Gray, 200, 41, content, false);
    Bytes out;
    pictavel::platform::VectorOutput output(out);
    ASSERT_TRUE(WriteInBands(pictavel::ImageType::SGI, image.bitmap, ImageProperties{}, 5, output));
    EXPECT_EQ(out.size(), 512u + 200u * 41u);
    EXPECT_EQ(out[2], 0) << "storage: verbatim";
  }
}

}  // namespace

// A JPEG 2000 page waits in a strip one tile high, so its width sets the
// encoder's memory: a letter page at 4,608 dpi fits 64 MB in small tiles
// and is refused under 16 MB, with the reason, before any row is drawn.
TEST(StreamedWriter, Jpeg2000KeepsItsStripWithinThePageMemoryLimit) {
  const pictavel::platform::PageShape letter{39168, 50688, ColorSpaceModel::RGB, true};
  for (const std::uint64_t megabytes : {64u, 16u}) {
    ImageProperties properties;
    properties.workingMemory = megabytes << 20;
    Bytes out;
    pictavel::platform::VectorOutput output(out);
    const auto sink = pictavel::platform::CreateRowSink(pictavel::ImageType::JPEG2000, letter, properties, output);
    const std::string refusal = pictavel::platform::RowSinkRefusal(pictavel::ImageType::JPEG2000, letter, properties);
    if (megabytes == 64) {
      EXPECT_NE(sink, nullptr);
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(sink, nullptr);
      EXPECT_NE(refusal.find("over the page memory limit of 16 MB"), std::string::npos) << refusal;
    }
  }
}
