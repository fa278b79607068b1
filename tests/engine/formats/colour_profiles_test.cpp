// What the outputs say about their colours: the ICC profiles built in code
// are read by Little CMS (through Pillow) as the sRGB they claim to be, and
// every type the table marks as tagged carries its tag where independent
// readers look for it, for gray and RGB pages, whole and in bands; CMYK
// pages carry none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "formats/ColourProfiles.h"
#include "pictavel/ImageConversion.h"
#include "pictavel/ImageFormats.h"
#include "support/CodecReaders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"
#include "support/ImageTypeText.h"

namespace {

namespace fs = std::filesystem;
using codec_readers::RunCommand;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;
using pictavel::ColorModel;
using pictavel::ImageType;

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

fs::path WriteProfile(const TempDir& dir, const char* name, std::span<const std::uint8_t> profile) {
  const fs::path path = dir.path() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(profile.data()),
                                              static_cast<std::streamsize>(profile.size()));
  return path;
}

// The layout Little CMS forgives but stricter readers do not: the size
// field, 4-byte alignment, every tag inside the profile.
TEST(ColourProfiles, AreWellFormed) {
  for (const auto profile : {pictavel::platform::SrgbProfile(), pictavel::platform::SrgbGrayProfile()}) {
    ASSERT_GT(profile.size(), 132u);
    EXPECT_EQ(BigEndian32(profile, 0), profile.size());
    EXPECT_EQ(profile.size() % 4, 0u);
    EXPECT_EQ(BigEndian32(profile, 36), 0x61637370u);  // 'acsp'
    const std::uint32_t tags = BigEndian32(profile, 128);
    ASSERT_LE(132 + 12 * tags, profile.size());
    for (std::uint32_t i = 0; i < tags; ++i) {
      const std::uint32_t offset = BigEndian32(profile, 132 + 12 * i + 4);
      const std::uint32_t size = BigEndian32(profile, 132 + 12 * i + 8);
      EXPECT_EQ(offset % 4, 0u) << "tag " << i;
      EXPECT_LE(std::uint64_t{offset} + size, profile.size()) << "tag " << i;
    }
  }
}

// Little CMS opens them, and converting through them into its own sRGB
// leaves every value as it was, but for its 8-bit rounding: primaries,
// white and tone curve agree.
TEST(ColourProfiles, LittleCmsReadsThemAsSrgb) {
  TempDir dir;
  const fs::path rgb = WriteProfile(dir, "rgb.icc", pictavel::platform::SrgbProfile());
  const fs::path gray = WriteProfile(dir, "gray.icc", pictavel::platform::SrgbGrayProfile());
  const std::string script =
      "import sys\n"
      "from PIL import Image, ImageCms\n"
      "srgb = ImageCms.createProfile('sRGB')\n"
      "for path, mode in ((sys.argv[1], 'RGB'), (sys.argv[2], 'L')):\n"
      "    p = ImageCms.getOpenProfile(path)\n"
      "    print(p.profile.xcolor_space.strip(), p.profile.version, p.profile.profile_description)\n"
      "    image = Image.new(mode, (256, 1))\n"
      "    image.putdata([(v, 255 - v, v // 2) if mode == 'RGB' else v for v in range(256)])\n"
      "    back = ImageCms.applyTransform(image, ImageCms.buildTransform(p, srgb, mode, 'RGB'))\n"
      "    pairs = zip(back.tobytes(), image.convert('RGB').tobytes())\n"
      "    print(max(abs(a - b) for a, b in pairs) <= 1)\n";
  const fs::path scriptPath = dir.path() / "check.py";
  std::ofstream(scriptPath) << script;
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + scriptPath.string() + "' '" + rgb.string() + "' '" + gray.string() +
                       "' 2>&1")
                .value_or("python failed"),
            "RGB 2.1 sRGB\nTrue\nGRAY 2.1 Gray, sRGB tone curve\nTrue\n");
}

// How an independent reader shows a type's colour tag: a command that
// prints one line per page of the file named FILE, and that line for RGB,
// gray and CMYK pages (null: the type does not take such pages).
struct TagReader {
  ImageType type;
  const char* command;
  const char* rgb;
  const char* gray;
  const char* cmyk;
};

// ImageMagick names the profile Little CMS read from the file; the JP2
// colour box is method 1 (enumerated) with 16 (sRGB) or 17 (gray with
// sRGB's tone curve).
constexpr const char* kIccDescription = "identify -format '[%[icc:description]]\\n' FILE 2>/dev/null";
const TagReader kReaders[] = {
    {ImageType::Photoshop, kIccDescription, "[sRGB]", "[Gray, sRGB tone curve]", "[]"},
    {ImageType::JPEG2000,
     "/usr/bin/python3 -c 'import sys; d = open(sys.argv[1], \"rb\").read(); i = d.index(b\"colr\"); "
     "print(d[i + 4], int.from_bytes(d[i + 7:i + 11], \"big\"))' FILE",
     "1 16", "1 17", nullptr},
    {ImageType::JPEG, kIccDescription, "[sRGB]", "[Gray, sRGB tone curve]", "[]"},
    {ImageType::OpenEXR, "exrheader FILE | grep -A1 chromaticities | tail -1 | tr -s ' '", " red (0.64 0.33)", nullptr,
     nullptr},
    {ImageType::PNG, "identify -verbose FILE | grep -o 'png:sRGB: .*'", "png:sRGB: intent=0 (Perceptual Intent)",
     "png:sRGB: intent=0 (Perceptual Intent)", nullptr},
    {ImageType::TIFF, kIccDescription, "[sRGB]", "[Gray, sRGB tone curve]", "[]"},
    {ImageType::TIFFCMYK, kIccDescription, nullptr, nullptr, "[]"},
    {ImageType::MultiPageTIFF, kIccDescription, "[sRGB]", "[Gray, sRGB tone curve]", "[]"},
};

const TagReader* ReaderOf(ImageType type) {
  for (const TagReader& reader : kReaders) {
    if (reader.type == type) return &reader;
  }
  return nullptr;
}

// A type marked as tagged without a reader here would go unchecked.
TEST(ColourTags, EveryTaggedTypeHasAReader) {
  for (const pictavel::ImageFormat& format : pictavel::ImageFormats()) {
    if (format.Has(pictavel::kImageTagsColour)) {
      EXPECT_NE(ReaderOf(format.type), nullptr) << format.type;
    }
  }
}

struct TagCase {
  ImageType type;
  ColorModel model;
  bool banded;
};

const char* ModelName(ColorModel model) {
  return model == ColorModel::RGB ? "Rgb" : model == ColorModel::Gray ? "Gray" : "Cmyk";
}

std::string NameOf(const TagCase& c) {
  std::string name(pictavel::FindImageFormat(c.type)->names[0]);
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  return name + ModelName(c.model) + (c.banded ? "Banded" : "");
}

void PrintTo(const TagCase& c, std::ostream* os) { *os << NameOf(c); }

std::vector<TagCase> TagCases() {
  std::vector<TagCase> cases;
  for (const TagReader& reader : kReaders) {
    const std::pair<ColorModel, const char*> models[] = {
        {ColorModel::RGB, reader.rgb}, {ColorModel::Gray, reader.gray}, {ColorModel::CMYK, reader.cmyk}};
    for (const auto& [model, expected] : models) {
      if (expected != nullptr) cases.push_back({reader.type, model, false});
    }
  }
  // The row writers that take a page in bands start their files the same
  // way; the TIFF writers, which also write huge pages, are checked so.
  cases.push_back({ImageType::TIFF, ColorModel::Gray, true});
  cases.push_back({ImageType::MultiPageTIFF, ColorModel::RGB, true});
  return cases;
}

class ColourTag : public testing::TestWithParam<TagCase> {};

TEST_P(ColourTag, IndependentReaderFindsIt) {
  const TagCase& c = GetParam();
  const TagReader& reader = *ReaderOf(c.type);
  const bool multiPage = c.type == ImageType::MultiPageTIFF;
  TempDir dir;
  Request request(Corpus(multiPage ? "long-234-pages.pdf" : "alphatrans.pdf"), dir.path(), c.type, 20);
  request.record.options.colorModel = c.model;
  if (multiPage) request.Pages(pictavel::PageRange::Range, 1, 2);
  // A few rows a band.
  if (c.banded) request.record.pageBudget.bandMemoryBytes = 16 * 1024;
  ASSERT_EQ(request.Run(), 1);
  const auto files = dir.Files();
  ASSERT_EQ(files.size(), 1u);

  const std::string expected =
      c.model == ColorModel::RGB ? reader.rgb : c.model == ColorModel::Gray ? reader.gray : reader.cmyk;
  std::string command = reader.command;
  std::string quoted = "'";
  quoted += (dir.path() / files.front()).string();
  quoted += '\'';
  command.replace(command.find("FILE"), 4, quoted);
  const std::string printed = RunCommand(command).value_or("reader failed");
  std::string lines;
  for (int page = 0; page < (multiPage ? 2 : 1); ++page) lines += expected + "\n";
  EXPECT_EQ(printed, lines);
}

INSTANTIATE_TEST_SUITE_P(Types, ColourTag, testing::ValuesIn(TagCases()),
                         [](const auto& test) { return NameOf(test.param); });

}  // namespace
