// Image types in test messages by their command-line name and code.
#pragma once

#include <ostream>

#include "pictavel/ImageFormats.h"

namespace pictavel {

inline std::ostream& operator<<(std::ostream& out, ImageType type) {
  const ImageFormat* format = FindImageFormat(type);
  if (format != nullptr) out << format->names[0] << ' ';
  return out << '(' << CodeOf(type) << ')';
}

}  // namespace pictavel
