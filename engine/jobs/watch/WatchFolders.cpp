/*
 * Tells whether a watch's destination or move-to folder is the source itself, asking the file
 * system first and comparing resolved paths where it cannot answer.
 */
#include "pictavel/WatchFolders.h"

#include <system_error>

namespace fs = std::filesystem;

namespace pictavel {
namespace {

fs::path ResolvedPath(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) resolved = fs::absolute(path, error).lexically_normal();
  return resolved;
}

}  // namespace

bool IsSameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const bool same = fs::equivalent(a, b, error);
  if (!error) return same;
  // Reached when equivalent fails, as it does when neither folder exists: /x/../out still matches
  // /out if there is no /x.
  return ResolvedPath(a) == ResolvedPath(b);
}

WatchFolderConflict CheckWatchFolders(const fs::path& source, const fs::path& destination,
                                      const std::optional<fs::path>& moveTo) {
  if (IsSameFolder(source, destination)) return WatchFolderConflict::DestinationIsSource;
  if (moveTo && IsSameFolder(source, *moveTo)) return WatchFolderConflict::MoveToIsSource;
  return WatchFolderConflict::None;
}

}  // namespace pictavel
