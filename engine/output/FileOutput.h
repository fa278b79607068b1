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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pictavel/ByteOutput.h"
#include "pictavel/OutputRun.h"

namespace pictavel {

struct OutputPlacement {
  std::string extension;  // of every output of the run, without the point
  bool replace = false;   // overwrite plain files of the wanted name
  std::vector<std::pair<dev_t, ino_t>> protectedFiles;
  // The folder every output goes into, held open: files are made,
  // published and removed relative to it, by their names alone. Without
  // one, paths are used as given.
  std::shared_ptr<HeldFolder> folder;
  // The run the outputs belong to: a file it published is never replaced
  // by it, and a folder that goes astray fails the rest of it.
  OutputRun* run = nullptr;

  // Adds a file that must never be replaced; missing files are ignored.
  void Protect(const std::filesystem::path& file);
  bool IsProtected(dev_t device, ino_t inode) const;
};

// A new temporary file beside `wanted`, open for writing (descriptor in
// `fd`); its path, or empty with errno set.
std::filesystem::path CreateTemporaryBeside(const std::filesystem::path& wanted, const OutputPlacement& placement,
                                            int& fd);
// Removes a temporary file CreateTemporaryBeside made.
void RemoveTemporary(const std::filesystem::path& temporary, const OutputPlacement& placement);

// Moves `temporary` to `wanted` or to the next free name after it. Answers
// the path it now has, or empty with `error` set to the errno of the step
// that failed (ESTALE: the held folder is no longer where it was); the
// temporary file is then left as it is.
std::filesystem::path PublishFile(const std::filesystem::path& temporary, const std::filesystem::path& wanted,
                                  const OutputPlacement& placement, int& error);

// Writes `bytes` under a temporary name in the folder of `path` and
// publishes it there, so no half file ever stands under a final name and
// nothing is replaced that `placement` does not allow.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                         const OutputPlacement& placement = {}, std::string* failure = nullptr);

// A sentence for the user on why writing `path` failed with `error`.
std::string WriteFailureReason(int error, const std::filesystem::path& path);

// A file written a piece at a time under a temporary name beside its final
// path, and published by Publish() as PublishFile does. Dropped
// unpublished, the temporary file is removed.
class StreamedFile final : public platform::ByteOutput {
 public:
  StreamedFile(const std::filesystem::path& wanted, const OutputPlacement& placement);
  ~StreamedFile() override;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  bool Append(const std::uint8_t* data, std::size_t size) override;
  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
  std::uint64_t Size() const override { return size_; }
  // A file with no name in the same folder, gone once dropped; its failures
  // count as this file's. Must not outlive this file.
  std::unique_ptr<platform::ByteOutput> CreateScratch() override;
  // The errno of the first failure (making the file or writing it), or 0.
  int Error() const { return error_; }

  // Closes the file and puts it into place. False when the temporary file
  // could not be made, a write failed or the file cannot be placed; the
  // reason goes to `failure` when given, and nothing is left behind.
  bool Publish(std::string* failure = nullptr);

 private:
  std::filesystem::path wanted_;
  const OutputPlacement& placement_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int error_ = 0;  // the first failure's errno
  std::uint64_t size_ = 0;
};

}  // namespace pictavel
