// The resolution box of a JP2 file, which OpenJPEG does not write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/EncoderProperties.h"

namespace pictavel::platform {

// The bytes the resolution superbox adds to a file.
constexpr std::size_t kJp2ResolutionBoxSize = 44;

enum class Jp2HeaderSearch { Inserted, NeedMoreBytes, Malformed };

// Adds a resolution superbox ('res ' holding 'resc' and 'resd', the capture
// and default display resolutions, in pixels per metre) at the end of the
// JP2 header box, once `head`, the first bytes of a JP2 file, holds that
// box whole; `insertedAt` gets the superbox's offset. Nothing after the
// header box refers to file offsets, so the rest of the file moves
// unchanged.
Jp2HeaderSearch InsertJp2ResolutionBox(std::vector<std::uint8_t>& head, Resolution dpi, std::uint64_t& insertedAt);

}  // namespace pictavel::platform
