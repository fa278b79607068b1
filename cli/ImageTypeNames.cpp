#include "ImageTypeNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "pictavel/ConvertPDFToImages.h"
#include "pictavel/ImageConversion.h"

namespace pictavel::cli {
namespace {

struct TypeName {
  std::string_view name;
  std::int32_t code;
};

// The first entry of each code is its main name; later ones are aliases.
constexpr std::array<TypeName, 26> kTypeNames{{
    {"psd", kImageTypePhotoshop},
    {"gif", kImageTypeGIF},
    {"jp2", kImageTypeJPEG2000},
    {"jpeg2000", kImageTypeJPEG2000},
    {"jpeg", kImageTypeJPEG},
    {"jpg", kImageTypeJPEG},
    {"exr", kImageTypeOpenEXR},
    {"icns", kImageTypeAppleIcon},
    {"png", kImageTypePNG},
    {"pdf", kImageTypePDF},
    {"tga", kImageTypeTarga},
    {"tiff", kImageTypeTIFF},
    {"tif", kImageTypeTIFF},
    {"bmp", kImageTypeBMP},
    {"sgi", kImageTypeSGI},
    {"tiff-cmyk", kImageTypeTIFFCMYK},
    {"pict", kImageTypePICT},
    {"ai", kImageTypeIllustrator},
    {"macpaint", kImageTypeMacPaint},
    {"qtif", kImageTypeQuickTime},
    {"ico", kImageTypeWindowsIcon},
    {"xbm", kImageTypeXBitmap},
    {"fpx", kImageTypeFlashPix},
    {"fax", kImageTypeFax},
    {"raw", kImageTypeCameraRaw},
    {"tiff-multipage", kImageTypeMultiPageTIFF},
}};

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

}  // namespace

std::optional<std::int32_t> ImageTypeFromText(std::string_view text) {
  std::int32_t code = 0;
  const char* end = text.data() + text.size();
  if (auto [ptr, ec] = std::from_chars(text.data(), end, code); ec == std::errc() && ptr == end && !text.empty()) {
    if (code >= 1 && code <= kLastImageType) return code;
    return std::nullopt;
  }
  const std::string lowered = Lowered(text);
  for (const TypeName& entry : kTypeNames) {
    if (entry.name == lowered) return entry.code;
  }
  return std::nullopt;
}

std::string ImageTypeList() {
  std::string list;
  std::int32_t previousCode = 0;
  int onLine = 0;
  for (const TypeName& entry : kTypeNames) {
    if (entry.code == previousCode) {
      list.append("/").append(entry.name);
      continue;
    }
    if (previousCode != 0) list += onLine % 6 == 0 ? "\n" : ",";
    if (onLine % 6 == 0) list += "      ";
    list.append(" ").append(std::to_string(entry.code)).append(" ").append(entry.name);
    if (!ImageTypeHasEncoder(entry.code)) list += "(*)";
    previousCode = entry.code;
    ++onLine;
  }
  return list + "\n      (*) no encoder on this system: the type is refused\n";
}

bool ImageTypeHasEncoder(std::int32_t code) { return CanWriteImageType(code); }

}  // namespace pictavel::cli
