// The engine's entry for a caller that has opened (and unlocked) the
// document already: it is converted as ConvertPDFToImages would convert the
// file the request names, without reading the file a second time.
#pragma once

#include <memory>
#include <string>

#include "pictavel/ImageConversion.h"
#include "pictavel/PdfDocument.h"

namespace pictavel {

ConversionReport ConvertOpenDocument(const ImageConversion& request, std::unique_ptr<platform::PdfDocument> document);

// Why an encrypted document stays locked. A repaired file can carry an
// encryption entry left over from another revision, which no password
// opens: that is damage, not a wrong password.
std::string LockedReason(const platform::PdfDocument& document, bool passwordGiven);

}  // namespace pictavel
