// The name of an image type in the windows' type lists.
#pragma once

#include <QString>

#include "pictavel/ImageFormats.h"

namespace pictavel {

// The format table's title, in the window's language where the title has
// words in it rather than a format's own name.
QString ImageTypeTitle(const ImageFormat& format);

}  // namespace pictavel
