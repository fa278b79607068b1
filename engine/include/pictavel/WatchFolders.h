// The checks every front end makes before a watch starts: the folders that
// receive images or converted documents must not be the watched folder,
// where they would be taken for new documents.
#pragma once

#include <filesystem>
#include <optional>

namespace pictavel {

// The same folder, links resolved; a folder that does not exist yet is
// compared by the path it would have.
bool IsSameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

enum class WatchFolderConflict {
  None,
  DestinationIsSource,  // the output folder is the watched folder
  MoveToIsSource,       // the move-to folder is the watched folder
};

// `moveTo` only when converted documents are moved into a folder of their own.
WatchFolderConflict CheckWatchFolders(const std::filesystem::path& source, const std::filesystem::path& destination,
                                      const std::optional<std::filesystem::path>& moveTo);

}  // namespace pictavel
