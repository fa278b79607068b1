// libtiff writing into a growable in-memory file, so encoders hand back the
// file's bytes without touching the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <tiffio.h>

namespace pictavel::platform {

// Opens a handle on an empty in-memory file, lets `write` fill it and closes
// it. True when `write` said so and libtiff reported no error, closing
// included; `out` holds the file then, and is empty otherwise.
bool WriteTiffInMemory(std::vector<std::uint8_t>& out, const std::function<bool(TIFF*)>& write);

}  // namespace pictavel::platform
