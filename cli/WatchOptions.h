// The options of a headless watch: pictavel-convert --watch SOURCE -o DEST
// [--after delete|move|move-to=DIR] [--settle MS].
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pictavel::cli {

struct WatchOptions {
  std::optional<std::filesystem::path> sourceFolder;
  int postProcessing = 2;  // 1 delete, 2 move into the output folder, 3 move-to folder
  std::filesystem::path moveToFolder;
  long settlingMilliseconds = 1000;
};

// Each answers an error text, empty when the value was taken.
std::string ParseWatchFolder(WatchOptions& options, std::string_view value);
std::string ParseWatchAfter(WatchOptions& options, std::string_view value);
std::string ParseWatchSettle(WatchOptions& options, std::string_view value);

}  // namespace pictavel::cli
