// Names under which the command line accepts the image type codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pictavel::cli {

// A code 1-23 written as a number, or one of the names (case-insensitive).
std::optional<std::int32_t> ImageTypeFromText(std::string_view text);

// "code name" pairs for the usage text, several per line; types without an
// encoder on this system are marked.
std::string ImageTypeList();

// True when this system can write the type.
bool ImageTypeHasEncoder(std::int32_t code);

}  // namespace pictavel::cli
