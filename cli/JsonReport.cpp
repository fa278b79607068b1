/*
 * Formats each document's result as one line of JSON and appends it to the report file. Write
 * builds the line first and takes the lock only to send it, so documents finishing together do not
 * mix their lines.
 */
#include "JsonReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PageSetText.h"
#include "pictavel/TextEscape.h"

namespace pictavel::cli {

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  json += EscapedText(text);
  json += '"';
  return json;
}

std::string ReportLine(const DocumentReport& report) {
  std::string line = "{\"path\":" + JsonString(report.path) + ",\"status\":" + JsonString(report.status);
  // A missing page count is written as null, which keeps it apart from 0.
  line += ",\"pages_written\":" + (report.pagesWritten ? std::to_string(*report.pagesWritten) : std::string("null"));
  line += ",\"failed_pages\":[";
  for (std::size_t i = 0; i < report.failedPages.size(); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(report.failedPages[i]);
  }
  line += "],\"pages_left_out\":" + JsonString(report.pagesLeftOut.empty() ? "" : PageSpansText(report.pagesLeftOut));
  char seconds[32];
  // JSON has no notation for infinity or NaN, so those become 0.000; 2.5 is written as 2.500.
  std::snprintf(seconds, sizeof seconds, "%.3f", std::isfinite(report.seconds) ? report.seconds : 0.0);
  line += ",\"reason\":" + JsonString(report.reason) + ",\"seconds\":" + seconds + "}\n";
  return line;
}

std::unique_ptr<JsonReport> JsonReport::Open(const std::filesystem::path& file, std::string& error) {
  // O_APPEND keeps the lines of earlier runs and puts each write at the file's current end.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot open report file " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<JsonReport>(new JsonReport(fd));
}

JsonReport::~JsonReport() { close(fd_); }

// write may take only part of the bytes, so the loop goes on from where it stopped and retries
// after a signal. A result of 0 counts as failure, or the loop might never end.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool JsonReport::Write(const DocumentReport& report) {
  const std::string line = ReportLine(report);
  std::lock_guard lock(mutex_);
  return WriteAll(fd_, line);
}

}  // namespace pictavel::cli
