// Turns a rendered page into a file through the encoder for the job's type.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConversionJob.h"
#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"

namespace pictavel {

class WatchedPage;

// `failure`, when given, receives why nothing was written. A `page` the
// watch stops while it is encoded is not written.
bool WriteImageFile(const ConversionJob& job, const platform::PageBitmap& image, const std::filesystem::path& outputURL,
                    std::string* failure = nullptr, const WatchedPage* page = nullptr);
bool EncodeImage(const ConversionJob& job, const platform::PageBitmap& image, std::vector<std::uint8_t>& buffer,
                 const std::atomic<bool>* stop = nullptr);
// `heldBytes`: what the page already holds (its whole bitmap), which leaves
// the encoder the rest of the page's memory limit.
platform::ImageProperties CreateImageProperties(const ConversionJob& job, const std::atomic<bool>* stop = nullptr,
                                                std::uint64_t heldBytes = 0);

}  // namespace pictavel
