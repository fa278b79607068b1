#include "pictavel/OutputNames.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace pictavel {

namespace {

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

std::optional<fs::path> GetUniqueFolderPath(const fs::path& parent, const std::string& name, bool create) {
  const auto candidateFor = [&](long n) { return n == 0 ? parent / name : parent / (name + " " + std::to_string(n)); };
  if (!create) {
    fs::path candidate = candidateFor(0);
    for (long n = 1; Exists(candidate) && IsDirectory(candidate); ++n) candidate = candidateFor(n);
    return candidate;
  }
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (!IsDirectory(parent)) return std::nullopt;
  // The folder is made here and now, never taken over: another run making
  // the same name at the same moment gets the next one, so removing a
  // failed document's folder can never remove someone else's pages.
  for (long n = 0;; ++n) {
    const fs::path candidate = candidateFor(n);
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return std::nullopt;
    if (!IsDirectory(candidate)) return std::nullopt;  // a plain file ends the search
  }
}

std::optional<fs::path> GetUniqueFolderPathForFile(const fs::path& parent, const fs::path& file, bool create) {
  return GetUniqueFolderPath(parent, file.stem().string(), create);
}

}  // namespace pictavel
