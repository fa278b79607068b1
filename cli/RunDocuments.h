// Which documents this run converts, and with how many page workers: the
// command line's files and --files-from list, cut down to the run's shard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Shard.h"

namespace pictavel::cli {

struct RunDocuments {
  std::vector<std::filesystem::path> files;
  int pageWorkers = 1;
};

struct RunDocumentsChoice {
  std::optional<RunDocuments> documents;
  std::string error;        // when there are none
  bool usageError = false;  // the error is the command line's
  std::string warning;
};

RunDocumentsChoice ChooseRunDocuments(const CommandLine& commandLine, const EnvironmentLookup& environment);

// The documents of the run that an output could be named like: those with
// the extension of `imageType`'s files (in any case). Only these need
// guarding against being replaced, which spares a look at every document
// of a large list for every document converted.
std::vector<std::filesystem::path> DocumentsLikeOutputs(const std::vector<std::filesystem::path>& documents,
                                                        std::int32_t imageType);

// The processors this process may run on (its CPU affinity, which batch
// systems narrow to the cores they grant), at least 1.
int UsableProcessors();

}  // namespace pictavel::cli
