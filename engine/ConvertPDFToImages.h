// The single entry of the conversion engine.
#pragma once

#include <cstdint>

#include "ImageConversion.h"

namespace pictavel {

// Opens the document the request names, unlocks it when it is encrypted and
// converts the selected pages. Returns 1 when the request was carried out and
// every selected page was written, 0 otherwise. `report`, when given, is
// filled with what became of the document and each failed page.
std::uint8_t ConvertPDFToImages(const ImageConversion* request, ConversionReport* report = nullptr);

// True when this system can write images of the type code.
bool CanWriteImageType(std::int32_t imageType);

}  // namespace pictavel
