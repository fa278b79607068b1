// The command line of pictavel-convert: what it asks for, and its usage text.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pictavel/ImageConversion.h"
#include "Shard.h"
#include "WatchOptions.h"

namespace pictavel::cli {

enum class Action { Convert, ShowHelp, ShowVersion, ShowCompletion };

struct CommandLine {
  Action action = Action::Convert;
  std::string completionShell;  // bash, zsh or fish, for ShowCompletion
  // The request template: every per-document field (source, folder,
  // password, progress) is left empty and filled for each document.
  ImageConversion request;
  std::filesystem::path outputFolder;
  bool outputToStandardOutput = false;  // -o -
  std::vector<std::filesystem::path> files;
  std::optional<std::filesystem::path> passwordFile;
  bool separateFolder = false;
  bool quiet = false;
  // Runs over large archives.
  int pageWorkers = 0;  // -j; 0: one per processor the run may use
  std::optional<std::string> filesFrom;  // "-" is standard input
  bool nulSeparated = false;
  ShardRequest shard;
  // Outputs mirror each document's folder below this one.
  std::optional<std::filesystem::path> keepTreeRoot;
  bool resume = false;
  std::optional<std::filesystem::path> reportFile;
  // With a source folder: watch it instead of converting files.
  WatchOptions watch;
};

struct ParsedCommandLine {
  CommandLine commandLine;
  std::string error;  // non-empty for a usage error
};

// `arguments` excludes the program name.
ParsedCommandLine ParseCommandLine(std::span<const char* const> arguments);

std::string UsageText();

}  // namespace pictavel::cli
