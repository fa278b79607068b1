// The image types Pictavel writes. One table (formats/ImageFormats.cpp)
// holds everything known about a type: the code stored in preference files,
// its names on the command line, its file extension and title, its writers
// and what the windows and the engine must know about it. Adding a type is
// adding an entry there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pictavel {

namespace platform {
struct PageBitmap;
struct ImageProperties;
struct PageShape;
class RowSink;
class ByteOutput;
}  // namespace platform

// The codes are stored in preference files and accepted on the command
// line: they never change.
enum class ImageType : std::int32_t {
  Photoshop = 1,
  GIF = 2,
  JPEG2000 = 3,
  JPEG = 4,
  OpenEXR = 5,
  AppleIcon = 6,
  PNG = 7,
  PDF = 8,
  Targa = 9,
  TIFF = 10,
  BMP = 11,
  SGI = 12,
  TIFFCMYK = 13,
  PICT = 14,
  Illustrator = 15,
  MacPaint = 16,
  QuickTime = 17,
  WindowsIcon = 18,
  XBitmap = 19,
  FlashPix = 20,
  Fax = 21,
  CameraRaw = 22,
  MultiPageTIFF = 23,
};
constexpr std::int32_t kLastImageType = 23;

constexpr std::int32_t CodeOf(ImageType type) { return static_cast<std::int32_t>(type); }

// What a type is, beside its writers.
enum ImageFormatFlag : std::uint32_t {
  // The writer takes R G B rows without the alpha byte every pixel of a page
  // drawn over white would carry as 255.
  kImageTakesPackedRgb = 1u << 0,
  // The request asks the writer to keep the page's alpha channel.
  kImageKeepsAlpha = 1u << 1,
  // The writer keeps an alpha channel unless the page is opaque, so a whole
  // image is looked at before it is written.
  kImageAlphaWhenTranslucent = 1u << 2,
  // The type takes a compression quality.
  kImageLossy = 1u << 3,
  // The windows enable their resolution control for the type...
  kImageResolutionControl = 1u << 4,
  // ...and their requests carry it, unless the type is made at a fixed one.
  kImageFixedResolution = 1u << 5,
  // The colour models the preferences offer beside RGB.
  kImageOffersCMYK = 1u << 6,
  kImageOffersGray = 1u << 7,
  // Pages are rendered in CMYK whatever the request's colour model.
  kImageAlwaysCMYK = 1u << 8,
  // TIFF pages are compressed with LZW.
  kImageLzw = 1u << 9,
  // Every page of a run goes into one file.
  kImageMultiPage = 1u << 10,
  // The file says what its gray and RGB samples are: sRGB, or gray with
  // sRGB's tone curve (an ICC profile, PNG's sRGB chunk, JPEG 2000's
  // enumerated colour space, OpenEXR's chromaticities). CMYK pages carry no
  // profile: the renderer's conversion to CMYK has none behind it. PDF
  // keeps device colour spaces: Poppler's colour management turns the black
  // of an ICC-based image into 1 of 255.
  kImageTagsColour = 1u << 11,
};

using WholeImageEncoder = bool (*)(const platform::PageBitmap&, const platform::ImageProperties&,
                                   std::vector<std::uint8_t>&);
using RowWriterMaker = std::unique_ptr<platform::RowSink> (*)(const platform::PageShape&,
                                                              const platform::ImageProperties&,
                                                              platform::ByteOutput&);
// Why a row writer cannot take a page of this shape within the page's
// limits (its memory); empty when it can, or the format is the reason.
using RowWriterRefusal = std::string (*)(const platform::PageShape&, const platform::ImageProperties&);

struct ImageFormat {
  ImageType type;
  // The command line's names, lower case: the main one first, then an alias
  // or nothing.
  std::array<std::string_view, 2> names;
  std::string_view extension;  // without the point
  std::string_view title;      // as the windows' type lists show it
  // The place in the windows' type lists, from 1; 0: the windows do not
  // offer the type.
  int menuPosition;
  std::uint32_t flags;
  // The whole image at once; null when the row writer writes it whole too.
  WholeImageEncoder encode;
  // Rows in order, a band at a time; null when the format needs the whole
  // page at once.
  RowWriterMaker rows;
  RowWriterRefusal rowRefusal;

  bool Has(ImageFormatFlag flag) const { return (flags & flag) != 0; }
  bool HasEncoder() const { return encode != nullptr || rows != nullptr; }
  bool WritesInBands() const { return rows != nullptr; }
};

// Every type, in code order.
std::span<const ImageFormat> ImageFormats();

// The entry of `type`; null for a code no type has.
const ImageFormat* FindImageFormat(ImageType type);

// True when `type` has the flag; false for a code no type has.
bool ImageTypeHas(ImageType type, ImageFormatFlag flag);

// The types the windows offer, in the order of their lists.
std::vector<const ImageFormat*> OfferedImageFormats();

// True when this system can write images of the type.
bool CanWriteImageType(ImageType type);

// The file extension of an image type, without the point; empty for a code
// no type has.
std::string ImageExtensionForType(ImageType type);

}  // namespace pictavel
