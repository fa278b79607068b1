// The engine's working object for one request: the request's settings, the
// open document and the run's success flag. It lives on the stack of
// ConvertPDFToImages and gives up the document when it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "output/FileOutput.h"
#include "pictavel/ImageConversion.h"
#include "pictavel/PdfDocument.h"

namespace pictavel {

class MultiPageOutput;
class PageWatch;

struct ConversionJob {
  float compressionQuality = 0.0f;
  PngCompression pngCompression = PngCompression::Fast;
  ImageType imageType{};
  ColorModel colorModel = ColorModel::RGB;
  float resolutionX = 0.0f;
  float resolutionY = 0.0f;
  std::int64_t pageRangeStart = 0;  // the first page asked for, for offset numbers
  std::filesystem::path sourcePath;
  std::filesystem::path destinationFolder;
  std::optional<std::string> password;
  std::optional<std::string> outputBaseName;
  bool offsetPageNumbers = false;
  bool overwriteExisting = false;
  ConversionProgress* progress = nullptr;
  // Pages are drawn and dropped instead of written, and count as written:
  // benchmarks measure the renderer alone this way.
  bool renderOnly = false;
  // Pages only ever move this from 1 to 0, possibly from several threads.
  std::atomic<std::uint8_t> allPagesSucceeded{1};
  std::unique_ptr<platform::PdfDocument> document;
  OutputPlacement placement;
  PageBudget pageBudget;
  PageWatch* watch = nullptr;  // stops pages on cancel and over time
  MultiPageOutput* multiPageOutput = nullptr;  // the run's one file, for a multi-page type
  std::atomic<std::int64_t> pagesWritten{0};
  std::string documentFailure;  // the run could not start; set by the caller's thread only
  PagePlan plan;  // once planned

  bool Open(const std::filesystem::path& path, std::string* failure = nullptr);
  bool IsEncrypted() const { return document && document->IsEncrypted(); }
  bool Unlock();

  void MarkFailed() { allPagesSucceeded.store(0, std::memory_order_relaxed); }
  // Marks the run failed and keeps why, for the caller's report.
  void FailPage(std::int64_t pageNumber, std::string reason) {
    {
      std::lock_guard lock(pagesMutex_);
      failures_.push_back({pageNumber, std::move(reason)});
    }
    MarkFailed();
  }
  std::vector<PageFailure> TakeFailures() {
    std::lock_guard lock(pagesMutex_);
    return std::move(failures_);
  }
  void PageWritten(std::int64_t pageNumber) {
    {
      std::lock_guard lock(pagesMutex_);
      written_.push_back(pageNumber);
    }
    pagesWritten.fetch_add(1, std::memory_order_relaxed);
  }
  std::vector<std::int64_t> TakeWrittenPages() {
    std::lock_guard lock(pagesMutex_);
    return std::move(written_);
  }
  bool Failed() const { return allPagesSucceeded.load(std::memory_order_relaxed) == 0; }
  bool IsCancelled() const { return progress && progress->IsCancelled(); }

 private:
  std::mutex pagesMutex_;
  std::vector<PageFailure> failures_;
  std::vector<std::int64_t> written_;
};

}  // namespace pictavel
