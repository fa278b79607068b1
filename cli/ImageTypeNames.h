// Names under which the command line accepts the image types: those of the
// image format table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictavel/ImageFormats.h"

namespace pictavel::cli {

// A code 1-23 written as a number, or one of the names (case-insensitive).
std::optional<ImageType> ImageTypeFromText(std::string_view text);

// "code name" pairs for the usage text, several per line; types without an
// encoder on this system are marked.
std::string ImageTypeList();

// Every name of the types this system can write, in the table's order:
// what a shell offers after -t.
std::vector<std::string_view> WritableImageTypeNames();

// True when this system can write the type.
bool ImageTypeHasEncoder(ImageType type);

}  // namespace pictavel::cli
