// Converts one document of the command line: checks that it opens, finds its
// password, picks its output folder and hands it to the engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageConversion.h"
#include "PasswordSource.h"
#include "ProgressDisplay.h"

namespace pictavel::cli {

struct RunSettings {
  ImageConversion request;  // template without per-document fields
  std::filesystem::path outputFolder;
  bool separateFolder = false;
  PasswordSource passwords;
  // Every document of the run: no output may replace one of them.
  std::vector<std::filesystem::path> documents;
};

struct DocumentOutcome {
  bool converted = false;  // every page was written
  std::string reason;      // why not, for a document that was not converted
  std::filesystem::path folder;  // where its files went
  std::string note;        // for a converted document: what the user should know
  std::int64_t pagesInRun = 0;
  std::int64_t pagesWritten = 0;
  std::vector<std::int64_t> failedPages;
};

// Converts `file`, showing its progress; the caller prints the outcome. The
// engine's page reports and cancel queries go to `pageTarget`, or to the
// display when there is none.
DocumentOutcome ConvertDocument(const std::filesystem::path& file, const RunSettings& settings,
                                ProgressDisplay& display, ProgressTarget* pageTarget = nullptr);

}  // namespace pictavel::cli
