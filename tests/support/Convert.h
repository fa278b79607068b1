// Builds a request the way the window does and runs the engine on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "pictavel/ConvertPDFToImages.h"

namespace fixtures {

struct Request {
  std::filesystem::path source;
  std::filesystem::path destination;
  std::string password;
  bool hasPassword = true;
  pictavel::ImageConversion record;
  pictavel::ConversionReport report;

  Request(std::filesystem::path src, std::filesystem::path dst, pictavel::ImageType type = pictavel::ImageType::PNG,
          std::int64_t dpi = 20)
      : source(std::move(src)), destination(std::move(dst)) {
    record.options.imageType = type;
    record.options.resolution = dpi;
    record.options.colorModel = pictavel::kColorModelRGB;
    record.options.compressionQuality = 0.8;
  }

  Request& Pages(std::int32_t type, std::int64_t start, std::int64_t end) {
    record.options.pageRangeType = type;
    record.options.pageRangeStart = start;
    record.options.pageRangeEnd = end;
    return *this;
  }

  std::uint8_t Run() {
    record.sourceURL = &source;
    record.destinationFolderURL = &destination;
    record.options.password = hasPassword ? &password : nullptr;
    return pictavel::ConvertPDFToImages(&record, &report);
  }
};

}  // namespace fixtures
