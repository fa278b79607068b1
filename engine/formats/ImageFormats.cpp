/*
 * Keeps one constant table of image types and answers questions from it: traits, writers, file
 * extension and menu order. A type's code minus one is its index, which is checked at build time,
 * so a lookup is a range check and one array access. The queries about a single type go through
 * that lookup and treat an unknown code as a type that has nothing: no flag, no encoder, an empty
 * extension. The menu list is built and sorted afresh on each call. Pointers handed out refer to
 * the static table and stay valid for the whole run.
 */
#include "pictavel/ImageFormats.h"

#include <algorithm>

#include "formats/BmpEncoder.h"
#include "formats/FaxEncoder.h"
#include "formats/GifEncoder.h"
#include "formats/IcnsEncoder.h"
#include "formats/IcoEncoder.h"
#include "formats/Jpeg2000Encoder.h"
#include "formats/JpegEncoder.h"
#include "formats/MacPaintEncoder.h"
#include "formats/OpenExrEncoder.h"
#include "formats/PdfImageEncoder.h"
#include "formats/PictEncoder.h"
#include "formats/PngEncoder.h"
#include "formats/PsdEncoder.h"
#include "formats/SgiEncoder.h"
#include "formats/TgaEncoder.h"
#include "formats/TiffEncoder.h"
#include "formats/XbmEncoder.h"

namespace pictavel {
namespace {

using namespace platform;

// The windows let the user choose the resolution of these types; the CMYK
// TIFF type shows the control yet is always made at the fixed resolution.
constexpr std::uint32_t kChosenResolution = kImageResolutionControl;
constexpr std::uint32_t kFixed = kImageFixedResolution;
// Stands for both offers together; types that offer gray but not CMYK, such as PNG and GIF, name
// the single flag instead.
constexpr std::uint32_t kEveryModel = kImageOffersCMYK | kImageOffersGray;
// Shared by the plain, CMYK and multi-page TIFF entries, which also use the same row writer, so a
// trait added here reaches all three.
constexpr std::uint32_t kTiff = kImageAlphaWhenTranslucent | kImageLzw;
constexpr std::uint32_t kTagged = kImageTagsColour;
// Every writer takes pages drawn without the alpha byte; only the types
// with no writer on this system lack it.
constexpr std::uint32_t kPackedRows = kImageTakesPackedRgb;

// In code order: entry i holds code i + 1.
constexpr ImageFormat kFormats[] = {
    {ImageType::Photoshop, {"psd", ""}, "psd", "Photoshop", 9,
     kPackedRows | kTagged | kImageAlphaWhenTranslucent | kChosenResolution | kEveryModel, nullptr,
     CreatePhotoshopRowSink, nullptr},
    {ImageType::GIF, {"gif", ""}, "gif", "GIF", 5,
     kPackedRows | kImageKeepsAlpha | kFixed | kImageOffersGray, EncodeGIFImage, nullptr, nullptr},
    {ImageType::JPEG2000, {"jp2", "jpeg2000"}, "jp2", "JPEG 2000", 7,
     kPackedRows | kTagged | kImageKeepsAlpha | kImageAlphaWhenTranslucent | kImageLossy | kFixed | kImageOffersGray,
     nullptr, CreateJPEG2000RowSink, JPEG2000Refusal},
    {ImageType::JPEG, {"jpeg", "jpg"}, "jpg", "JPEG", 1,
     kPackedRows | kTagged | kImageLossy | kChosenResolution | kEveryModel, nullptr, CreateJPEGRowSink, nullptr},
    {ImageType::OpenEXR, {"exr", ""}, "exr", "OpenEXR", 11,
     kPackedRows | kTagged | kImageAlphaWhenTranslucent | kFixed, nullptr, CreateOpenEXRRowSink, nullptr},
    {ImageType::AppleIcon, {"icns", ""}, "icns", "Apple icon", 16,
     kPackedRows | kFixed, EncodeICNSImage, nullptr, nullptr},
    {ImageType::PNG, {"png", ""}, "png", "PNG", 2,
     kPackedRows | kTagged | kImageKeepsAlpha | kImageAlphaWhenTranslucent | kChosenResolution | kImageOffersGray,
     nullptr, CreatePNGRowSink, nullptr},
    {ImageType::PDF, {"pdf", ""}, "pdf", "PDF", 8,
     kPackedRows | kChosenResolution | kEveryModel, EncodePDFImage, CreatePDFRowSink, nullptr},
    {ImageType::Targa, {"tga", ""}, "tga", "Targa", 10,
     kPackedRows | kImageAlphaWhenTranslucent | kFixed, nullptr, CreateTargaRowSink, nullptr},
    {ImageType::TIFF, {"tiff", "tif"}, "tiff", "TIFF", 3,
     kPackedRows | kTagged | kTiff | kChosenResolution | kEveryModel, nullptr, CreateTIFFRowSink, nullptr},
    {ImageType::BMP, {"bmp", ""}, "bmp", "BMP", 6, kPackedRows | kChosenResolution, nullptr, CreateBMPRowSink, nullptr},
    {ImageType::SGI, {"sgi", ""}, "sgi", "SGI", 12,
     kPackedRows | kImageAlphaWhenTranslucent | kFixed, nullptr, CreateSGIRowSink, nullptr},
    {ImageType::TIFFCMYK, {"tiff-cmyk", ""}, "tiff", "TIFF (CMYK)", 4,
     kPackedRows | kTiff | kImageAlwaysCMYK | kImageResolutionControl | kFixed, nullptr, CreateTIFFRowSink, nullptr},
    {ImageType::PICT, {"pict", ""}, "pict", "PICT", 13, kPackedRows | kFixed, nullptr, CreatePICTRowSink, nullptr},
    {ImageType::Illustrator, {"ai", ""}, "ai", "Illustrator", 14,
     kPackedRows | kFixed, EncodePDFImage, CreatePDFRowSink, nullptr},
    {ImageType::MacPaint, {"macpaint", ""}, "pntg", "MacPaint", 15,
     kPackedRows | kFixed, EncodeMacPaintImage, nullptr, nullptr},
    {ImageType::QuickTime, {"qtif", ""}, "qtif", "QuickTime", 0, kFixed, nullptr, nullptr, nullptr},
    {ImageType::WindowsIcon, {"ico", ""}, "ico", "Windows icon", 17,
     kPackedRows | kFixed, EncodeICOImage, nullptr, nullptr},
    {ImageType::XBitmap, {"xbm", ""}, "xbm", "X bitmap", 18,
     kPackedRows | kFixed, nullptr, CreateXBitmapRowSink, nullptr},
    {ImageType::FlashPix, {"fpx", ""}, "fpx", "FlashPix", 0, kFixed, nullptr, nullptr, nullptr},
    {ImageType::Fax, {"fax", ""}, "fax", "Fax", 19, kPackedRows | kFixed, nullptr, CreateFaxRowSink, nullptr},
    {ImageType::CameraRaw, {"raw", ""}, "dng", "Camera raw", 0, kFixed, nullptr, nullptr, nullptr},
    // Not offered by the windows; a run of one page writes a plain TIFF.
    {ImageType::MultiPageTIFF, {"tiff-multipage", ""}, "tiff", "Multi-page TIFF", 0,
     kPackedRows | kTagged | kTiff | kImageMultiPage | kChosenResolution | kEveryModel, nullptr, CreateTIFFRowSink,
     nullptr},
};
// Ties the table's length to the highest code, which lets FindImageFormat use kLastImageType as
// its bound without reading past the end.
static_assert(std::size(kFormats) == kLastImageType);

// Compares each entry's own code with its place: GIF sits at index 1 and so must have code 2. An
// entry inserted in the middle shifts the ones after it and stops the build here, where otherwise
// callers would get another type's writer.
constexpr bool InCodeOrder() {
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (CodeOf(kFormats[i].type) != static_cast<std::int32_t>(i) + 1) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "entry i must hold code i + 1");

}  // namespace

std::span<const ImageFormat> ImageFormats() { return kFormats; }

const ImageFormat* FindImageFormat(ImageType type) {
  const std::int32_t code = CodeOf(type);
  // A cast from an integer can give an ImageType outside the named values, so the code is checked
  // before it becomes an index. Code 1 reads index 0 and code 23 reads index 22, the last entry.
  if (code < 1 || code > kLastImageType) return nullptr;
  return &kFormats[code - 1];
}

bool ImageTypeHas(ImageType type, ImageFormatFlag flag) {
  const ImageFormat* format = FindImageFormat(type);
  return format != nullptr && format->Has(flag);
}

std::vector<const ImageFormat*> OfferedImageFormats() {
  std::vector<const ImageFormat*> offered;
  for (const ImageFormat& format : kFormats) {
    // Position 0 keeps a type out of the list without making it unwritable: multi-page TIFF has 0
    // and still has a row writer.
    if (format.menuPosition > 0) offered.push_back(&format);
  }
  // The positions in use run from 1 to 19 without repeats, so this unstable sort has one possible
  // result, starting JPEG, PNG, TIFF. Two types sharing a position could come out in either order.
  std::sort(offered.begin(), offered.end(),
            [](const ImageFormat* a, const ImageFormat* b) { return a->menuPosition < b->menuPosition; });
  return offered;
}

bool CanWriteImageType(ImageType type) {
  const ImageFormat* format = FindImageFormat(type);
  return format != nullptr && format->HasEncoder();
}

// Three TIFF types share one extension, so the result cannot be turned back into a type. It can
// also differ from the type's own keyword: MacPaint gives pntg.
std::string ImageExtensionForType(ImageType type) {
  const ImageFormat* format = FindImageFormat(type);
  return format != nullptr ? std::string(format->extension) : std::string();
}

}  // namespace pictavel
