// The resolution box of a JP2 file, which OpenJPEG does not write.
#pragma once

#include <cstdint>
#include <vector>

#include "EncoderProperties.h"

namespace pictavel::platform {

// Adds a resolution superbox ('res ' holding 'resc' and 'resd', the capture
// and default display resolutions, in pixels per metre) at the end of the
// JP2 header box of the file in `jp2`. Nothing after the header box refers
// to file offsets, so the rest of the file moves unchanged. False when the
// file has no well-formed JP2 header box.
bool InsertJp2ResolutionBox(std::vector<std::uint8_t>& jp2, Resolution dpi);

}  // namespace pictavel::platform
