/*
 * Looks up image types by code or name in the image format table, and builds from the same table
 * the usage text and the names offered to a shell.
 */
#include "ImageTypeNames.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace pictavel::cli {
namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

}  // namespace

// Text that is wholly a number is settled by its range and never tried as a name, so 0 gives
// nothing. Something like "7x" stops from_chars early and goes on to the names.
std::optional<ImageType> ImageTypeFromText(std::string_view text) {
  std::int32_t code = 0;
  const char* end = text.data() + text.size();
  if (auto [ptr, ec] = std::from_chars(text.data(), end, code); ec == std::errc() && ptr == end && !text.empty()) {
    if (code >= 1 && code <= kLastImageType) return static_cast<ImageType>(code);
    return std::nullopt;
  }
  const std::string lowered = Lowered(text);
  for (const ImageFormat& format : ImageFormats()) {
    for (std::string_view name : format.names) {
      // Unused name slots are empty and must not match empty text. Only the input is lowered, so
      // the table's names have to be in lower case.
      if (!name.empty() && name == lowered) return format.type;
    }
  }
  return std::nullopt;
}

std::string ImageTypeList() {
  std::string list;
  int onLine = 0;
  for (const ImageFormat& format : ImageFormats()) {
    // Six entries a line: entries 0 to 5 share the first, and entry 6 gets a line break instead of
    // a comma, then the indent.
    if (onLine > 0) list += onLine % 6 == 0 ? "\n" : ",";
    if (onLine % 6 == 0) list += "      ";
    list.append(" ").append(std::to_string(CodeOf(format.type))).append(" ").append(format.names[0]);
    if (!ImageTypeHasEncoder(format.type)) list += "(*)";
    if (!format.names[1].empty()) list.append("/").append(format.names[1]);
    ++onLine;
  }
  return list + "\n      (*) no encoder on this system: the type is refused\n";
}

std::vector<std::string_view> WritableImageTypeNames() {
  std::vector<std::string_view> names;
  for (const ImageFormat& format : ImageFormats()) {
    if (!ImageTypeHasEncoder(format.type)) continue;
    for (std::string_view name : format.names) {
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

bool ImageTypeHasEncoder(ImageType type) { return CanWriteImageType(type); }

}  // namespace pictavel::cli
