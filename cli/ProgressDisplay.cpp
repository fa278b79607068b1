#include "ProgressDisplay.h"

#include <algorithm>
#include <cstdio>

#include "Interrupt.h"

namespace pictavel::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

void ProgressDisplay::BeginDocument(const std::string& name, std::int64_t pagesInRun) {
  std::lock_guard lock(mutex_);
  documentActive_ = true;
  documentName_ = name;
  pagesInRun_ = pagesInRun;
  pagesReported_ = 0;
  DrawBarLocked();
}

void ProgressDisplay::ReportConverted(const std::string& file, const std::string& folder, const std::string& note) {
  std::lock_guard lock(mutex_);
  EndDocumentLocked("converted: " + file + " -> " + folder + (note.empty() ? "" : " (" + note + ")"), !quiet_);
}

void ProgressDisplay::ReportFailed(const std::string& file, const std::string& reason) {
  std::lock_guard lock(mutex_);
  EndDocumentLocked("failed: " + file + (reason.empty() ? "" : " (" + reason + ")"), true);
}

void ProgressDisplay::ReportSkipped(const std::string& file, const std::string& reason) {
  std::lock_guard lock(mutex_);
  EndDocumentLocked("skipped: " + file + " (" + reason + ")", !quiet_);
}

bool ProgressDisplay::IsCancelled() { return InterruptRequested(); }

void ProgressDisplay::PageStarted(std::int64_t) {
  std::lock_guard lock(mutex_);
  // A report that arrives after its document has ended draws nothing.
  if (!documentActive_) return;
  // The report comes as a page starts; the bar counts pages reached, which
  // runs at most one worker's share ahead of pages finished.
  pagesReported_ = std::min(pagesReported_ + 1, pagesInRun_);
  DrawBarLocked();
}

void ProgressDisplay::DrawBarLocked() const {
  if (!showBar_ || !documentActive_) return;
  const int filled = pagesInRun_ > 0 ? static_cast<int>(pagesReported_ * kBarWidth / pagesInRun_) : 0;
  std::fprintf(stderr, "%s%s [%s%s] %lld/%lld", kClearLine, documentName_.c_str(), std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, '.').c_str(), static_cast<long long>(pagesReported_),
               static_cast<long long>(pagesInRun_));
  std::fflush(stderr);
}

void ProgressDisplay::EndDocumentLocked(const std::string& line, bool printLine) {
  if (showBar_ && documentActive_) std::fputs(kClearLine, stderr);
  documentActive_ = false;
  if (printLine) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace pictavel::cli
