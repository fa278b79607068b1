// Runs the documents of one command line: several at a time when there are
// several page workers, each through the resume ledger and into the report
// when the run asks for them.
#pragma once

#include <filesystem>
#include <vector>

#include "DocumentRun.h"
#include "ProgressDisplay.h"

namespace pictavel::cli {

class JsonReport;
class ResumeLedger;

struct BatchSettings {
  int pageWorkers = 1;
  ResumeLedger* ledger = nullptr;  // --resume
  JsonReport* report = nullptr;    // --report
  // Documents that take free names whatever --overwrite says (sorted).
  std::vector<std::filesystem::path> neverReplacing;
};

// Converts `documents` in order of the list. A document starts while others
// still run only when a page worker would otherwise be idle, and never
// beside one whose output names could meet its own (one name is the start
// of the other), so the files and their names are those of a run with one
// worker. True when every document was converted or had been already.
bool RunDocumentBatch(const std::vector<std::filesystem::path>& documents, const RunSettings& settings,
                      ProgressDisplay& display, const BatchSettings& batch);

}  // namespace pictavel::cli
