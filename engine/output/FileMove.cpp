#include "output/FileMove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "output/FileOutput.h"

namespace pictavel {
namespace {

std::filesystem::path Candidate(const std::filesystem::path& file, int number) {
  if (number == 0) return file.filename();
  return std::filesystem::path(file.stem().string() + " " + std::to_string(number) + file.extension().string());
}

// Places `from` at `target` without ever replacing: a hard link, or a
// rename that refuses a taken name where links are not to be had. Answers 0
// or the errno (EEXIST when the name is taken); `renamed` tells whether
// `from` is gone already.
int Place(const std::filesystem::path& from, const std::filesystem::path& target, bool& renamed) {
  renamed = false;
  if (::link(from.c_str(), target.c_str()) == 0) return 0;
  const int linkError = errno;
  if (linkError != EPERM && linkError != ENOTSUP && linkError != EMLINK) return linkError;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) return errno;
  renamed = true;
  return 0;
}

// A new empty file with a hidden name in `folder`, open for writing; the
// name is the file's own when it fits, else a short one.
std::filesystem::path HiddenFile(const std::filesystem::path& file, const std::filesystem::path& folder,
                                 int& descriptor, int& error) {
  constexpr char kShortName[] = ".pictavel-move.XXXXXX";
  std::string name = ".";
  name += file.filename().string();
  name += ".XXXXXX";
  if (name.size() > NAME_MAX) name = kShortName;
  for (;;) {
    std::string pattern = (folder / name).string();
    descriptor = ::mkstemp(pattern.data());
    if (descriptor >= 0) return pattern;
    error = errno;
    // A file system with a shorter limit than the usual one.
    if (error != ENAMETOOLONG || name == kShortName) return {};
    name = kShortName;
  }
}

// Copies every byte; 0 or the errno of the read or write that failed (the
// library's copy reports a full disk as an input/output error).
int CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : EIO;
      done += put;
    }
  }
}

// A copy of `file` under a hidden name in `folder`, with the file's
// permissions; empty with `error` set on failure, nothing left behind.
std::filesystem::path HiddenCopy(const std::filesystem::path& file, const std::filesystem::path& folder, int& error) {
  const int from = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    error = errno;
    return {};
  }
  int to = -1;
  std::filesystem::path temporary = HiddenFile(file, folder, to, error);
  if (!temporary.empty()) {
    struct stat status {};
    if (::fstat(from, &status) == 0) ::fchmod(to, status.st_mode & 07777);
    error = CopyBytes(from, to);
    if (::close(to) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(temporary.c_str());
      temporary.clear();
    }
  }
  ::close(from);
  return temporary;
}

}  // namespace

std::optional<std::filesystem::path> MoveFileIntoFolder(const std::filesystem::path& file,
                                                        const std::filesystem::path& folder, std::string* problem) {
  constexpr int kMostNames = 100000;
  std::filesystem::path copy;  // across file systems: the hidden copy
  std::error_code error;
  for (int number = 0; number < kMostNames; ++number) {
    const std::filesystem::path target = folder / Candidate(file, number);
    bool renamed = false;
    int result = Place(copy.empty() ? file : copy, target, renamed);
    if (result == EXDEV && copy.empty()) {
      int copyError = 0;
      copy = HiddenCopy(file, folder, copyError);
      if (copy.empty()) {
        *problem = WriteFailureReason(copyError, folder / file.filename());
        return std::nullopt;
      }
      result = Place(copy, target, renamed);
    }
    if (result == EEXIST) continue;
    if (result != 0) {
      *problem = WriteFailureReason(result, target);
      break;
    }
    // The file now also has its new name; drop the old one (and the hidden
    // copy's name).
    if (!copy.empty() && !renamed) std::filesystem::remove(copy, error);
    if (copy.empty() && renamed) return target;
    if (!std::filesystem::remove(file, error) || error) {
      // Undo rather than leave the file in both places.
      std::filesystem::remove(target, error);
      *problem = "cannot remove the source file (" + error.message() + ")";
      return std::nullopt;
    }
    return target;
  }
  if (problem->empty()) *problem = "no free name in " + folder.string();
  if (!copy.empty()) std::filesystem::remove(copy, error);
  return std::nullopt;
}

}  // namespace pictavel
