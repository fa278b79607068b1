// Converts one document of the command line: finds its password and its
// output folder, and reports what the document job made of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pictavel/ImageConversion.h"
#include "PasswordSource.h"
#include "ProgressDisplay.h"

namespace pictavel::cli {

struct RunSettings {
  ImageConversion request;  // template without per-document fields
  std::filesystem::path outputFolder;
  bool separateFolder = false;
  // --keep-tree: outputs go into the folder below outputFolder that
  // mirrors the document's own below this one.
  std::optional<std::filesystem::path> keepTreeRoot;
  PasswordSource passwords;
  // Every document of the run: no output may replace one of them.
  std::vector<std::filesystem::path> documents;
  // What the document "-" was read into.
  std::filesystem::path standardInput;
};

struct DocumentOutcome {
  bool converted = false;  // every page was written
  std::string reason;      // why not, for a document that was not converted
  std::filesystem::path folder;  // where its files went
  std::string note;        // for a converted document: what the user should know
  std::string warning;     // pages asked for that the document does not have
  std::vector<PageSpan> pagesLeftOut;
  std::int64_t pagesInRun = 0;
  std::int64_t pagesWritten = 0;
  std::vector<std::int64_t> failedPages;
};

// The folder below the output folder that `file`'s images go into: empty
// without --keep-tree; nothing, with `reason`, for a document outside its
// root.
std::optional<std::filesystem::path> OutputSubfolder(const std::filesystem::path& file, const RunSettings& settings,
                                                     std::string& reason);

// Converts `file`, showing its progress; the caller prints the outcome. The
// engine's page reports and cancel queries go to `pageTarget`, or to the
// display when there is none.
DocumentOutcome ConvertDocument(const std::filesystem::path& file, const RunSettings& settings,
                                ProgressDisplay& display, ConversionProgress* pageTarget = nullptr);

}  // namespace pictavel::cli
