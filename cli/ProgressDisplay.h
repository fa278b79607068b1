// What the user sees while documents convert: a one-line progress bar per
// document on a terminal, and one result line per document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "pictavel/ImageConversion.h"

namespace pictavel::cli {

// The progress line of a document named `name` with `bar` after it, in a
// terminal `columns` wide: the name is cut, at a character and marked with
// "...", so that the line never wraps; in a very narrow terminal the bar
// goes too.
std::string ProgressLine(const std::string& name, const std::string& bar, std::size_t columns);

class ProgressDisplay final : public ConversionProgress {
 public:
  // `showBar`: stderr is a terminal and the run is not quiet. `quiet`: only
  // failures are printed.
  ProgressDisplay(bool showBar, bool quiet) : showBar_(showBar), quiet_(quiet) {}

  void BeginDocument(const std::string& name, std::int64_t pagesInRun);
  // Ends the document's bar and prints its result line in its place.
  // `note`, when not empty, follows the line in parentheses.
  void ReportConverted(const std::string& file, const std::string& folder, const std::string& note = {});
  void ReportFailed(const std::string& file, const std::string& reason);
  // A line of its own, printed also when quiet.
  void ReportWarning(const std::string& file, const std::string& warning);
  // A document this run leaves to an earlier or another run.
  void ReportSkipped(const std::string& file, const std::string& reason);

  // Called by the engine from its worker threads.
  bool IsCancelled() override;
  void PageStarted(std::int64_t pageNumber) override;

 private:
  void DrawBarLocked() const;
  void EndDocumentLocked(const std::string& line, bool printLine);

  const bool showBar_;
  const bool quiet_;
  std::mutex mutex_;
  bool documentActive_ = false;
  std::string documentName_;
  std::int64_t pagesInRun_ = 0;
  std::int64_t pagesReported_ = 0;
};

}  // namespace pictavel::cli
