// Builds a request the way the window does and runs the engine on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "pictavel/ConvertPDFToImages.h"

namespace pictavel {

// Failure messages show the stored codes.
inline std::ostream& operator<<(std::ostream& out, ColorModel value) { return out << CodeOf(value); }
inline std::ostream& operator<<(std::ostream& out, PageRange value) { return out << CodeOf(value); }
inline std::ostream& operator<<(std::ostream& out, SizeUnit value) { return out << CodeOf(value); }

}  // namespace pictavel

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
    record.options.colorModel = pictavel::ColorModel::RGB;
    record.options.compressionQuality = 0.8;
  }

  Request& Pages(pictavel::PageRange range, std::int64_t start, std::int64_t end) {
    record.options.pages = pictavel::PageSet::Clamped(range, start, end);
    return *this;
  }
  // As stored in settings: a code that names no range is all pages.
  Request& Pages(std::int32_t code, std::int64_t start, std::int64_t end) {
    return Pages(pictavel::PageRangeFromCode(code), start, end);
  }

  std::uint8_t Run() {
    record.sourcePath = source;
    record.destinationFolder = destination;
    record.options.password = hasPassword ? std::optional<std::string>(password) : std::nullopt;
    report = pictavel::ConvertPDFToImages(record);
    return report.converted ? 1 : 0;
  }
};

}  // namespace fixtures
