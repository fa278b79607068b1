#include "output/FileOutput.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace pictavel {

namespace {

int FolderFd(const OutputPlacement& placement) { return placement.folder ? placement.folder->fd() : AT_FDCWD; }

// The name to use relative to FolderFd: the file's own name in a held
// folder, else the path as given.
std::string NameIn(const OutputPlacement& placement, const std::filesystem::path& path) {
  return placement.folder ? path.filename().string() : path.string();
}

// A new file with a unique hidden name in the folder `dir`, open for reading
// and writing; its name, or empty with errno set. Mode 0666 lets the umask
// decide, as for any file the user makes. Short whatever the final name,
// which may only just fit.
std::string CreateUniqueIn(int dir, const std::filesystem::path& folder, int& fd) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = ".pictavel-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = stem + std::to_string(counter++) + ".tmp";
    const std::string at = dir == AT_FDCWD ? (folder / name).string() : name;
    fd = ::openat(dir, at.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return at;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Enough candidates for any real folder; a bound keeps a pathological one
// from spinning for ever.
constexpr long kMaxCandidates = 1'000'000;

std::filesystem::path Candidate(const std::filesystem::path& wanted, const std::string& extension, long n) {
  if (n == 0) return wanted;
  std::string name = wanted.filename().string();
  std::string suffix;
  if (!extension.empty() && name.size() > extension.size() + 1 &&
      name.compare(name.size() - extension.size() - 1, std::string::npos, "." + extension) == 0) {
    suffix = name.substr(name.size() - extension.size() - 1);
    name.resize(name.size() - suffix.size());
  }
  return wanted.parent_path() / (name + " " + std::to_string(n) + suffix);
}

// Moves within `dir` without replacing: 0, or the errno (EEXIST when the
// name is taken).
int MoveWithoutReplacing(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int renameError = errno;
  if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP) return renameError;
  // File systems without the flag: a hard link fails on a taken name too.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir, from.c_str(), 0);
  return 0;
}

// pwrite until all is written: 0, or the errno.
int WriteFully(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(offset + written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

// pread until `size` bytes or the end: the count read.
std::size_t ReadFully(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Bytes a writer holds back until later ones are written, on the disk of
// the file they belong to rather than in memory. The file has no name (or
// loses it at once), so nothing is left behind whatever happens to the
// process.
class ScratchFile final : public platform::ByteOutput {
 public:
  ScratchFile(int dir, const std::filesystem::path& folder, int& error) : error_(error) {
    const std::string at = dir == AT_FDCWD ? folder.string() : std::string(".");
    fd_ = ::openat(dir, at.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    // File systems without unnamed files: a named one, unlinked at once.
    const std::string name = CreateUniqueIn(dir, folder, fd_);
    if (fd_ >= 0) {
      ::unlinkat(dir, name.c_str(), 0);
    } else if (error_ == 0) {
      error_ = errno;
    }
  }
  ~ScratchFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool Opened() const { return fd_ >= 0; }
  bool Append(const std::uint8_t* data, std::size_t size) override { return WriteAt(size_, data, size); }
  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
    if (fd_ < 0) return false;
    if (const int failed = WriteFully(fd_, offset, data, size)) {
      if (error_ == 0) error_ = failed;
      return false;
    }
    size_ = std::max<std::uint64_t>(size_, offset + size);
    return true;
  }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
    return fd_ < 0 ? 0 : ReadFully(fd_, offset, data, size);
  }
  std::uint64_t Size() const override { return size_; }

 private:
  int& error_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

void OutputPlacement::Protect(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) protectedFiles.emplace_back(info.st_dev, info.st_ino);
}

bool OutputPlacement::IsProtected(dev_t device, ino_t inode) const {
  return std::find(protectedFiles.begin(), protectedFiles.end(), std::make_pair(device, inode)) !=
         protectedFiles.end();
}

std::filesystem::path CreateTemporaryBeside(const std::filesystem::path& wanted, const OutputPlacement& placement,
                                            int& fd) {
  const std::filesystem::path folder = wanted.has_parent_path() ? wanted.parent_path() : std::filesystem::path(".");
  const std::string name = CreateUniqueIn(FolderFd(placement), folder, fd);
  if (name.empty()) return {};
  return placement.folder ? folder / name : std::filesystem::path(name);
}

void RemoveTemporary(const std::filesystem::path& temporary, const OutputPlacement& placement) {
  ::unlinkat(FolderFd(placement), NameIn(placement, temporary).c_str(), 0);
}

std::filesystem::path PublishFile(const std::filesystem::path& temporary, const std::filesystem::path& wanted,
                                  const OutputPlacement& placement, int& error) {
  error = 0;
  const int dir = FolderFd(placement);
  const std::string from = NameIn(placement, temporary);
  if (placement.folder && !placement.folder->InPlace()) {
    if (placement.run) placement.run->Fail(placement.folder->GoneReason());
    error = ESTALE;
    return {};
  }
  // The run's own files are known by what they are, not by their names.
  struct stat own {};
  if (::fstatat(dir, from.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
    return {};
  }
  const auto published = [&](const std::filesystem::path& candidate) {
    if (placement.run) placement.run->Published(own.st_dev, own.st_ino);
    return candidate;
  };
  for (long n = 0; n < kMaxCandidates; ++n) {
    const std::filesystem::path candidate = Candidate(wanted, placement.extension, n);
    const std::string to = NameIn(placement, candidate);
    struct stat info {};
    if (::fstatat(dir, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool replaceable = placement.replace && S_ISREG(info.st_mode) &&
                               !placement.IsProtected(info.st_dev, info.st_ino) &&
                               !(placement.run && placement.run->IsPublished(info.st_dev, info.st_ino));
      if (!replaceable) continue;
      // Replacing is this one rename: the old file stays until the new one
      // takes its name.
      if (::renameat(dir, from.c_str(), dir, to.c_str()) == 0) return published(candidate);
      if (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) continue;
      error = errno;
      return {};
    }
    if (errno != ENOENT) {
      error = errno;
      return {};
    }
    const int moved = MoveWithoutReplacing(dir, from, to);
    if (moved == 0) return published(candidate);
    if (moved == EEXIST) continue;  // someone else took the name meanwhile
    error = moved;
    return {};
  }
  error = EEXIST;
  return {};
}

std::string WriteFailureReason(int error, const std::filesystem::path& path) {
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full (" + folder + ")";
    case ENAMETOOLONG:
      return "the file name is too long: " + path.filename().string();
    case EACCES:
    case EPERM:
    case EROFS:
      return "cannot write into the folder " + folder + " (" + std::strerror(error) + ")";
    case ENOENT:
    case ENOTDIR:
      return "the folder " + folder + " does not exist";
    case EFBIG:
      return "the file is too large for its disk";
    case EEXIST:
      return "no free name for " + path.filename().string();
    case ESTALE:
      return "the folder " + folder + " was moved, removed or replaced during the run; nothing more is written";
    default:
      return "cannot write " + path.string() + " (" + std::strerror(error) + ")";
  }
}

StreamedFile::StreamedFile(const std::filesystem::path& wanted, const OutputPlacement& placement)
    : wanted_(wanted), placement_(placement) {
  temporary_ = CreateTemporaryBeside(wanted, placement, fd_);
  if (temporary_.empty()) error_ = errno;
}

StreamedFile::~StreamedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) RemoveTemporary(temporary_, placement_);
}

bool StreamedFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (error_ != 0) return false;
  error_ = WriteFully(fd_, offset, data, size);
  if (error_ != 0) return false;
  size_ = std::max<std::uint64_t>(size_, offset + size);
  return true;
}

bool StreamedFile::Append(const std::uint8_t* data, std::size_t size) { return WriteAt(size_, data, size); }

std::size_t StreamedFile::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  return fd_ < 0 ? 0 : ReadFully(fd_, offset, data, size);
}

std::unique_ptr<platform::ByteOutput> StreamedFile::CreateScratch() {
  if (error_ != 0) return nullptr;
  const std::filesystem::path folder = wanted_.has_parent_path() ? wanted_.parent_path() : std::filesystem::path(".");
  auto scratch = std::make_unique<ScratchFile>(FolderFd(placement_), folder, error_);
  if (!scratch->Opened()) return nullptr;
  return scratch;
}

bool StreamedFile::Publish(std::string* failure) {
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ == 0) PublishFile(temporary_, wanted_, placement_, error_);
  if (error_ != 0) {
    if (failure) *failure = WriteFailureReason(error_, wanted_);
    return false;
  }
  temporary_.clear();  // it has its final name now
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                         const OutputPlacement& placement, std::string* failure) {
  StreamedFile file(path, placement);
  file.Append(bytes.data(), bytes.size());
  return file.Publish(failure);
}

}  // namespace pictavel
