// The one file a multi-page type writes for a whole run. Pages go in in
// order, whole or as rows; the file appears under a free name once the last
// page is in, or with the pages written so far when the run ends early.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/TiffWriter.h"
#include "pictavel/PageBitmap.h"

namespace pictavel {

struct ConversionJob;

class MultiPageOutput {
 public:
  // Null, with why in `failure`, when the file cannot be begun.
  static std::unique_ptr<MultiPageOutput> Open(ConversionJob& job, const std::filesystem::path& outputPath,
                                               std::int64_t pageCount, std::string& failure);

  // Appends a page drawn whole; its bitmap is packed in place.
  bool AddPage(const ConversionJob& job, platform::PageBitmap& bitmap, std::string& failure);
  // Begins a page whose rows arrive in order; null when it cannot be.
  std::unique_ptr<platform::RowSink> BeginPage(const ConversionJob& job, int width, int height,
                                               platform::ColorSpaceModel model);
  // Why the last page could not go in.
  std::string Failure() const;
  // Puts the file in place with what it holds; a failure to do so fails the
  // run's first page unless the run failed already.
  void Finish(ConversionJob& job, std::int64_t firstPage);

 private:
  MultiPageOutput(const std::filesystem::path& outputPath, ConversionJob& job, std::int64_t pageCount);

  std::filesystem::path outputPath_;
  platform::MultiPageTiffFile file_;
};

}  // namespace pictavel
