// Converts one document of the command line: checks that it opens, finds its
// password, picks its output folder and hands it to the engine.
#pragma once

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

// Converts `file` and prints its result line; true when every page was written.
bool ConvertDocument(const std::filesystem::path& file, const RunSettings& settings, ProgressDisplay& display);

}  // namespace pictavel::cli
