// Image types in test messages by their command-line name.
#pragma once

#include <ostream>

#include "pictavel/ImageFormats.h"

namespace pictavel {

inline std::ostream& operator<<(std::ostream& out, ImageType type) {
  const ImageFormat* format = FindImageFormat(type);
  return format != nullptr ? out << format->names[0] : out << "code " << CodeOf(type);
}

}  // namespace pictavel
