// The single entry of the conversion engine.
#pragma once

#include <cstdint>
#include <string>

#include "pictavel/ImageConversion.h"

namespace pictavel {

// Opens the document the request names, unlocks it when it is encrypted and
// converts the selected pages into the request's folder. The report says
// whether every selected page was written, and what became of the document
// and each failed page.
ConversionReport ConvertPDFToImages(const ImageConversion& request);

// How many pages may render at once across every conversion of the process,
// including conversions that run at the same time on several caller threads:
// the page workers are one pool the process shares. 0 restores the default,
// the processor count less one (at least 1), which leaves a core to a window.
void SetPageWorkerCount(int count);

// Waits until no page of any running conversion is waiting for a worker:
// every page has one, or is done. A caller that opens its next document then
// has that document's pages ready for the first worker to come free, while
// the last pages of the current one finish.
void WaitForNoWaitingPage();

// For a program that converts one document after another: the memory of
// the largest page drawn is kept between conversions instead of being given
// back to the system after each, so later pages take it without faulting
// it in again.
void KeepPageMemoryBetweenConversions();

}  // namespace pictavel
