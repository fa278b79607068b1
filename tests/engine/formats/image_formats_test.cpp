// The image format table: what every front end and the writers' dispatch
// read from it must hang together, so that a type added or changed there
// cannot leave a menu, a name or a writer behind.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ImageTypeNames.h"
#include "formats/io/RowSink.h"
#include "pictavel/ImageFormats.h"
#include "support/ImageTypeText.h"

namespace {

using pictavel::FindImageFormat;
using pictavel::ImageFormat;
using pictavel::ImageFormats;
using pictavel::ImageType;

// Every command-line name stands for one type, and reads back as it.
TEST(ImageFormats, NamesAreUniqueAndReadBack) {
  std::set<std::string> seen;
  for (const ImageFormat& format : ImageFormats()) {
    ASSERT_FALSE(format.names[0].empty()) << format.type;
    for (std::string_view name : format.names) {
      if (name.empty()) continue;
      EXPECT_TRUE(seen.insert(std::string(name)).second) << name;
      EXPECT_EQ(pictavel::cli::ImageTypeFromText(name), format.type) << name;
      std::string upper(name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(pictavel::cli::ImageTypeFromText(upper), format.type) << upper;
    }
    EXPECT_FALSE(format.extension.empty()) << format.type;
    EXPECT_FALSE(format.title.empty()) << format.type;
  }
  for (const char* text : {"0", "24", "-1", "", "tiff ", "public.png", "jpeg-2000"}) {
    EXPECT_EQ(pictavel::cli::ImageTypeFromText(text), std::nullopt) << text;
  }
}

// The windows list every type they offer once, in a fixed order, and only
// types this system writes; the multi-page type stays out of the lists.
TEST(ImageFormats, OfferedTypesAreWritableAndInOrder) {
  const auto offered = pictavel::OfferedImageFormats();
  ASSERT_FALSE(offered.empty());
  for (std::size_t i = 0; i < offered.size(); ++i) {
    EXPECT_EQ(offered[i]->menuPosition, static_cast<int>(i) + 1) << offered[i]->type;
    EXPECT_TRUE(pictavel::CanWriteImageType(offered[i]->type)) << offered[i]->type;
  }
  EXPECT_EQ(offered.front()->type, ImageType::JPEG);
  EXPECT_EQ(FindImageFormat(ImageType::MultiPageTIFF)->menuPosition, 0);
}

// A flag that a writer relies on must come with the writer that honours
// it: a banded type without a row writer would fail every page handed to it
// that way. Every writer takes packed rows, so no page pays for drawing
// four bytes a pixel and packing them again.
TEST(ImageFormats, FlagsComeWithTheirWriters) {
  for (const ImageFormat& format : ImageFormats()) {
    EXPECT_EQ(format.Has(pictavel::kImageTakesPackedRgb), format.HasEncoder()) << format.type;
    if (format.Has(pictavel::kImageAlphaWhenTranslucent)) {
      EXPECT_TRUE(format.WritesInBands()) << format.type;
    }
    if (format.rowRefusal != nullptr) {
      EXPECT_TRUE(format.WritesInBands()) << format.type;
    }
    EXPECT_EQ(pictavel::platform::TakesRowsInOrder(format.type), format.WritesInBands()) << format.type;
    EXPECT_EQ(pictavel::platform::HasImageEncoder(format.type), format.HasEncoder()) << format.type;
  }
  for (int code : {0, -3, pictavel::kLastImageType + 1}) {
    const auto type = static_cast<ImageType>(code);
    EXPECT_EQ(FindImageFormat(type), nullptr) << code;
    EXPECT_FALSE(pictavel::CanWriteImageType(type)) << code;
    EXPECT_EQ(pictavel::ImageExtensionForType(type), "") << code;
  }
}

}  // namespace
