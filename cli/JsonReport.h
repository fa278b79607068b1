// --report FILE: one JSON object a line per document, appended and handed to
// the system as each document ends, so a collector can read the file while
// the run goes on and several runs can share one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pictavel/PageSet.h"

namespace pictavel::cli {

struct DocumentReport {
  std::string path;
  std::string status;  // "converted", "failed" or "skipped"
  std::optional<std::int64_t> pagesWritten;  // none when not known
  std::vector<std::int64_t> failedPages;
  std::string reason;  // empty for a converted document
  double seconds = 0.0;
  std::vector<PageSpan> pagesLeftOut{};  // asked for, beyond the document's end
};

// The JSON text of a string, escaped as EscapedText does, so that no file
// name is lost or makes the line invalid.
std::string JsonString(const std::string& text);

std::string ReportLine(const DocumentReport& report);  // ends with '\n'

// Writes all of `bytes` to `fd`, again after a signal or a short write.
bool WriteAll(int fd, const std::string& bytes);

class JsonReport {
 public:
  // Opens `file` for appending, creating it; nullptr with `error` set when
  // it cannot be.
  static std::unique_ptr<JsonReport> Open(const std::filesystem::path& file, std::string& error);
  ~JsonReport();
  JsonReport(const JsonReport&) = delete;
  JsonReport& operator=(const JsonReport&) = delete;

  // One write of the whole line: appends of other runs never land inside it.
  bool Write(const DocumentReport& report);

 private:
  explicit JsonReport(int fd) : fd_(fd) {}
  std::mutex mutex_;
  int fd_;
};

}  // namespace pictavel::cli
