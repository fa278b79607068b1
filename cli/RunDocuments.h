// Which documents this run converts, and with how many page workers: the
// command line's files and --files-from list, cut down to the run's shard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Shard.h"

namespace pictavel::cli {

struct RunDocuments {
  std::vector<std::filesystem::path> files;
  int pageWorkers = 1;
  // Documents of a sharded run with --overwrite whose files another listed
  // document's could be named like (sorted): they take free names instead
  // of replacing files, as the shares cannot see each other's files.
  std::vector<std::filesystem::path> neverReplacing;
};

struct RunDocumentsChoice {
  std::optional<RunDocuments> documents;
  std::string error;        // when there are none
  bool usageError = false;  // the error is the command line's
  // A sharded run's share and how many documents it holds: printed even
  // with --quiet, since a log without it cannot show that shares add up.
  std::string shareLine;
  // Said unless --quiet.
  std::string note;
};

RunDocumentsChoice ChooseRunDocuments(const CommandLine& commandLine, const EnvironmentLookup& environment);

// Every output name of a document starts with its name less extension;
// folded to lower case for file systems that ignore case.
std::string OutputNameKey(const std::filesystem::path& document);

// The documents of `listed` whose output files could take the names of
// another listed document's in the same folder: names alike but for case, or
// one the other's followed by "-" and digits (as its page files are named).
// `keepTree`: documents of different folders write into different folders.
// Sorted.
std::vector<std::filesystem::path> DocumentsSharingOutputNames(const std::vector<std::filesystem::path>& listed,
                                                               bool keepTree);

// The documents of the run that an output could be named like: those with
// the extension of `imageType`'s files (in any case). Only these need
// guarding against being replaced, which spares a look at every document
// of a large list for every document converted.
std::vector<std::filesystem::path> DocumentsLikeOutputs(const std::vector<std::filesystem::path>& documents,
                                                        ImageType imageType);

// A whole file's text, or nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The processors this run may keep busy, at least 1: the smallest of its CPU
// affinity (which batch systems narrow to the cores they grant),
// SLURM_CPUS_PER_TASK, and the CPU quota of its cgroup or any cgroup above
// (cpu.max, which Kubernetes sets from a CPU limit) rounded up.
int GrantedProcessors(int affinity, const EnvironmentLookup& environment, const FileReader& readFile);

// GrantedProcessors of this process.
int UsableProcessors();

}  // namespace pictavel::cli
