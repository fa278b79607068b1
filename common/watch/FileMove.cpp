#include "FileMove.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pictavel {
namespace {

std::filesystem::path Candidate(const std::filesystem::path& file, int number) {
  if (number == 0) return file.filename();
  return std::filesystem::path(file.stem().string() + " " + std::to_string(number) + file.extension().string());
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// Places `from` at `target` in the same file system: a hard link, which
// fails when the name is taken, or with `replace` a rename over a file.
// Answers 0 or the errno.
int Place(const std::filesystem::path& from, const std::filesystem::path& target, bool replace) {
  if (replace && !IsFolder(target)) return ::rename(from.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::link(from.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

// A copy of `file` under a hidden name in `folder`; empty on failure.
std::filesystem::path HiddenCopy(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return {};
  ::close(descriptor);
  const std::filesystem::path temporary(pattern);
  std::error_code error;
  std::filesystem::copy_file(file, temporary, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return {};
  }
  return temporary;
}

}  // namespace

std::optional<std::filesystem::path> MoveFileIntoFolder(const std::filesystem::path& file,
                                                        const std::filesystem::path& folder, bool replace,
                                                        std::string* problem) {
  constexpr int kMostNames = 100000;
  std::filesystem::path copy;  // across file systems: the hidden copy
  for (int number = 0; number < kMostNames; ++number) {
    const std::filesystem::path target = folder / Candidate(file, number);
    if (IsFolder(target)) continue;
    const bool linked = !replace;
    int result = Place(copy.empty() ? file : copy, target, replace);
    if (result == EXDEV && copy.empty()) {
      copy = HiddenCopy(file, folder);
      if (copy.empty()) {
        *problem = "cannot copy into " + folder.string();
        return std::nullopt;
      }
      result = Place(copy, target, replace);
    }
    if (result == EEXIST) continue;
    if (result != 0) {
      *problem = std::string(std::strerror(result));
      break;
    }
    // The file now also has its new name; drop the old one (and the hidden
    // copy's name, when the copy was linked rather than renamed).
    std::error_code error;
    if (!copy.empty() && linked) std::filesystem::remove(copy, error);
    if (!copy.empty() || linked) {
      if (!std::filesystem::remove(file, error) || error) {
        // Undo rather than leave the file in both places.
        std::filesystem::remove(target, error);
        *problem = "cannot remove the source file";
        return std::nullopt;
      }
    }
    return target;
  }
  if (problem->empty()) *problem = "no free name in " + folder.string();
  std::error_code error;
  if (!copy.empty()) std::filesystem::remove(copy, error);
  return std::nullopt;
}

}  // namespace pictavel
