// The engine's working object for one request: the request's settings, the
// open document and the run's success flag. It lives on the stack of
// ConvertPDFToImages and gives up the document when it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ImageConversion.h"
#include "platform/PdfDocument.h"

namespace pictavel {

struct ConversionJob {
  float compressionQuality = 0.0f;
  std::int32_t imageType = 0;
  std::int32_t colorModel = 0;
  float resolutionX = 0.0f;
  float resolutionY = 0.0f;
  std::int64_t pageRangeStart = 0;
  std::int64_t pageRangeEnd = 0;
  std::int32_t pageRangeType = 0;
  const std::filesystem::path* sourceURL = nullptr;
  const std::filesystem::path* destinationFolderURL = nullptr;
  const std::string* password = nullptr;
  const std::string* outputBaseName = nullptr;
  std::uint8_t offsetPageNumbers = 0;
  std::uint8_t overwriteExisting = 0;
  ProgressTarget* target = nullptr;
  ProgressSelector selector = nullptr;
  std::uint64_t bandMemoryBytes = 0;  // 0: the default budget
  // Pages only ever move this from 1 to 0, possibly from several threads.
  std::atomic<std::uint8_t> allPagesSucceeded{1};
  std::unique_ptr<platform::PdfDocument> document;

  bool Open(const std::filesystem::path* url);
  bool IsEncrypted() const { return document && document->IsEncrypted(); }
  bool Unlock();

  void MarkFailed() { allPagesSucceeded.store(0, std::memory_order_relaxed); }
  bool Failed() const { return allPagesSucceeded.load(std::memory_order_relaxed) == 0; }
  bool IsCancelled() const { return target && target->isConversionCancelled(); }
};

}  // namespace pictavel
