// The square PNG images that icon containers (Apple icon, Windows icon) hold.
#pragma once

#include <cstdint>
#include <vector>

#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// The page fitted into a transparent side × side square (aspect ratio kept,
// centred), as an RGBA PNG with straight alpha. False on any failure.
bool EncodeSquareIconPng(const PageBitmap& page, int side, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
