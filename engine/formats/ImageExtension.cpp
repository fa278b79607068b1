/*
 * Turns a numeric image type into a file extension by indexing a table directly; codes outside the
 * table give an empty string.
 */
#include <span>
#include <string>
#include <string_view>

#include "convert/PageConversionRun.h"

namespace pictavel {

std::span<const std::string_view> ImageExtensionTable();  // generated from the resource

std::string ImageExtensionForType(std::int32_t imageType) {
  const auto table = ImageExtensionTable();
  if (imageType < 0 || static_cast<std::size_t>(imageType) >= table.size()) return {};
  return std::string(table[imageType]);
}

}  // namespace pictavel
