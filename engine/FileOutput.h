// Putting finished output files into place. Every file is written under a
// temporary name beside its final one and then published: without
// replacing anything, taking the next free name ("name 1.ext", ...) when the
// wanted one is taken, or, when replacing is allowed, over a plain file of
// that name. Folders, links and other non-regular items are never replaced,
// nor are the documents being converted.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pictavel {

struct OutputPlacement {
  std::string extension;  // of every output of the run, without the point
  bool replace = false;   // overwrite plain files of the wanted name
  std::vector<std::pair<dev_t, ino_t>> protectedFiles;

  // Adds a file that must never be replaced; missing files are ignored.
  void Protect(const std::filesystem::path& file);
  bool IsProtected(dev_t device, ino_t inode) const;
};

// A new temporary file beside `wanted`, open for writing (descriptor in
// `fd`); its path, or empty with errno set.
std::filesystem::path CreateTemporaryBeside(const std::filesystem::path& wanted, int& fd);

// Moves `temporary` to `wanted` or to the next free name after it. Answers
// the path it now has, or empty with `error` set to the errno of the step
// that failed; the temporary file is then left as it is.
std::filesystem::path PublishFile(const std::filesystem::path& temporary, const std::filesystem::path& wanted,
                                  const OutputPlacement& placement, int& error);

// A sentence for the user on why writing `path` failed with `error`.
std::string WriteFailureReason(int error, const std::filesystem::path& path);

}  // namespace pictavel
