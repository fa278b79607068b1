// Turns a rendered page into a file through the encoder for the job's type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "platform/ImageEncoder.h"
#include "platform/PageBitmap.h"

namespace pictavel {

bool WriteImageFile(const ConversionJob& job, const platform::PageBitmap& image, const std::filesystem::path& outputURL);
bool EncodeImage(const ConversionJob& job, const platform::PageBitmap& image, std::vector<std::uint8_t>& buffer);
platform::ImageProperties CreateImageProperties(const ConversionJob& job);
std::string ImageTypeIdentifier(std::int32_t imageType);

// CMYK bitmap (C M Y K, 0 = no ink) to a JPEG file through the JPEG library.
bool WriteCMYKJPEG(const ConversionJob& job, int width, int height, const std::uint8_t* buffer,
                   const std::filesystem::path& outputURL);

// Writes `bytes` to `path` under a temporary name in the same folder and
// renames it into place, so no half file ever stands under the final name.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace pictavel
