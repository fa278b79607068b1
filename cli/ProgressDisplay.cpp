#include "ProgressDisplay.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Interrupt.h"

namespace pictavel::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr const char* kClearLine = "\r\033[K";
constexpr std::size_t kAssumedColumns = 80;
constexpr const char* kCut = "...";

// Columns the first `end` bytes of `text` take. A character from U+1000 on
// may be two columns wide and is counted so: a line is never wider than
// counted.
std::size_t ColumnsOf(const std::string& text, std::size_t end) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < end && i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    columns += lead >= 0xE1 ? 2 : 1;
    i += length;
  }
  return columns;
}

// The longest start of `text` that takes at most `columns`, ending at a
// character boundary.
std::string StartWithin(const std::string& text, std::size_t columns) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (ColumnsOf(text, next) > columns) break;
    end = next;
  }
  return text.substr(0, end);
}

std::size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kAssumedColumns;
}

}  // namespace

std::string ProgressLine(const std::string& name, const std::string& bar, std::size_t columns) {
  // The last column stays free: writing into it wraps on some terminals.
  const std::size_t room = columns > 0 ? columns - 1 : 0;
  if (bar.size() + 1 > room) return StartWithin(name, room);
  const std::size_t nameRoom = room - bar.size() - 1;
  if (ColumnsOf(name, name.size()) <= nameRoom) return name + " " + bar;
  const std::size_t cut = std::char_traits<char>::length(kCut);
  if (nameRoom <= cut) return bar;
  return StartWithin(name, nameRoom - cut) + kCut + " " + bar;
}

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

void ProgressDisplay::ReportWarning(const std::string& file, const std::string& warning) {
  std::lock_guard lock(mutex_);
  // Also with --quiet: the run did less than it was asked to.
  EndDocumentLocked("warning: " + file + ": " + warning, true);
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
  std::string bar(1, '[');
  bar.append(filled, '#').append(kBarWidth - filled, '.').append("] ");
  bar.append(std::to_string(pagesReported_)).append("/").append(std::to_string(pagesInRun_));
  std::fprintf(stderr, "%s%s", kClearLine, ProgressLine(documentName_, bar, TerminalColumns()).c_str());
  std::fflush(stderr);
}

void ProgressDisplay::EndDocumentLocked(const std::string& line, bool printLine) {
  if (showBar_ && documentActive_) std::fputs(kClearLine, stderr);
  documentActive_ = false;
  if (printLine) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace pictavel::cli
