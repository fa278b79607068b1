// Plans the pages of one request (range, names, resolution) and hands each
// page to RenderPage, sequentially or on a pool of workers.
#pragma once

#include <cstdint>
#include <string>

#include "convert/ConversionJob.h"
#include "pictavel/ConvertPDFToImages.h"

namespace pictavel {

std::uint8_t RunPageConversion(ConversionJob& job, std::uint8_t resizeEnabled, ImageResizeOptions resizeOptions);

// A size in the given unit, in points; pixels and points are passed through
// by the caller, every unit but centimetres and millimetres counts as inches.
double ToPoints(std::int32_t sizeUnit, double value);


// How many pages may render at once: the count set with SetPageWorkerCount,
// else the processor count less one, at least 1.
int WorkerLimit();
// Tests force a pool on small machines; 0 restores the default.
void SetWorkerLimitForTesting(int limit);

}  // namespace pictavel
