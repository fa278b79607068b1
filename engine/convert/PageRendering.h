// Renders one page of the job's document into a bitmap and hands it to the
// writer for the job's image type. A failed page clears the job's success
// flag; nothing else reports it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "convert/ConversionJob.h"

namespace pictavel {

// A page of a multi-page type goes into the job's multi-page output.
void RenderPage(ConversionJob& job, std::int64_t pageNumber, bool resizeEnabled, float scale,
                ImageResizeOptions resizeOptions, const std::filesystem::path& outputPath);

// The pixel size of a page area of W x H points at scale s: each product
// narrowed to a 32-bit float and rounded to the nearest whole number, halves
// to even.
std::int64_t PixelExtent(double scale, double points);

// True when the job's pages of `model` are drawn as packed R G B
// (PageBitmap::packedRgb), whole or in bands.
bool DrawsPackedRgb(const ConversionJob& job, platform::ColorSpaceModel model);

// The largest page bitmap the engine attempts, in bytes.
std::size_t MaxBitmapBytes();

}  // namespace pictavel
