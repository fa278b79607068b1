/*
 * Holds what the TIFF writers share: quiet error reporting and the description of a page.
 * SilentTiffOptions() has to come before opening, because libtiff takes the handlers from the open
 * options. SetPageTags() then copies a TiffPageLayout into the current directory, and
 * SetStripRows() adds the strip height it derives from the row size.
 */
#include "formats/TiffSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace pictavel::platform {
namespace {

constexpr std::size_t kStripBytes = 64 * 1024;

// Returning 1 stops libtiff from also calling its global (printing) handler.
// libtiff reports a failed write at once, so errno still says why (a full
// disk); after its other errors errno may be left over from anything.
int RecordError(TIFF*, void* userData, const char*, const char* format, va_list) {
  auto* errors = static_cast<TiffErrors*>(userData);
  errors->failed = true;
  // Leaving out the first letter matches both "Write error" and "write error", and likewise "Error
  // writing" and "error writing".
  const bool writing = format && (std::strstr(format, "rite error") || std::strstr(format, "rror writing"));
  // The first errno is kept, since later failures may only follow from it.
  if (writing && errors->writeError == 0 && errno != 0) errors->writeError = errno;
  return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TiffOpenOptionsPtr SilentTiffOptions(TiffErrors* errors) {
  TiffOpenOptionsPtr options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
  }
  return options;
}

void SetPageTags(TIFF* tiff, const TiffPageLayout& layout) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(layout.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(layout.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (layout.resolution) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(layout.resolution->x));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(layout.resolution->y));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  if (layout.extraSample) {
    const std::uint16_t extra = static_cast<std::uint16_t>(*layout.extraSample);
    // The tag takes a count and a pointer to 16-bit values; libtiff copies them, so a local
    // variable is enough.
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (!layout.iccProfile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(layout.iccProfile.size()),
                 layout.iccProfile.data());
  }
}

std::uint32_t SetStripRows(TIFF* tiff, const TiffPageLayout& layout) {
  const std::size_t rowBytes =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.samplesPerPixel);
  // A row of 1000 RGB pixels takes 3000 bytes, so a strip gets 65536 / 3000 = 21 rows. A row
  // longer than 64 KiB divides to 0 and is raised to 1, and a page of 5 such RGB rows gets 5. The
  // inner max prevents division by zero; the height must be at least 1, or the bounds of the clamp
  // would cross.
  const std::size_t rows = std::clamp<std::size_t>(kStripBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                                   static_cast<std::size_t>(layout.height));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rows));
  return static_cast<std::uint32_t>(rows);
}

}  // namespace pictavel::platform
