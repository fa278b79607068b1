#include "FileOutput.h"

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

#include "ImageWriters.h"

namespace pictavel {

namespace {

// The process's file-creation mask, read without changing it: umask() can
// only be read by setting it, which would race with other threads.
mode_t CurrentUmask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return static_cast<mode_t>(022);
  }();
  return mask;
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

// Moves without replacing: 0, or the errno (EEXIST when the name is taken).
int MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int renameError = errno;
  if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP) return renameError;
  // File systems without the flag: a hard link fails on a taken name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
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
  ScratchFile(const std::filesystem::path& folder, int& error) : error_(error) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string temp = (folder / ".pictavel-XXXXXX.tmp").string();
    fd_ = mkostemps(temp.data(), 4, O_CLOEXEC);
    if (fd_ >= 0) {
      ::unlink(temp.c_str());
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

std::filesystem::path CreateTemporaryBeside(const std::filesystem::path& wanted, int& fd) {
  const std::filesystem::path folder = wanted.has_parent_path() ? wanted.parent_path() : std::filesystem::path(".");
  // Short whatever the final name: a name that only just fits must not fail
  // for its temporary's sake.
  std::string temp = (folder / ".pictavel-XXXXXX.tmp").string();
  fd = mkstemps(temp.data(), 4);
  if (fd < 0) return {};
  // mkstemp creates 0600; output files get the usual permissions.
  fchmod(fd, 0666 & ~CurrentUmask());
  return temp;
}

std::filesystem::path PublishFile(const std::filesystem::path& temporary, const std::filesystem::path& wanted,
                                  const OutputPlacement& placement, int& error) {
  error = 0;
  for (long n = 0; n < kMaxCandidates; ++n) {
    const std::filesystem::path candidate = Candidate(wanted, placement.extension, n);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) == 0) {
      const bool replaceable = placement.replace && S_ISREG(info.st_mode) &&
                               !placement.IsProtected(info.st_dev, info.st_ino);
      if (!replaceable) continue;
      // Replacing is this one rename: the old file stays until the new one
      // takes its name.
      if (::rename(temporary.c_str(), candidate.c_str()) == 0) return candidate;
      if (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) continue;
      error = errno;
      return {};
    }
    if (errno != ENOENT) {
      error = errno;
      return {};
    }
    const int moved = MoveWithoutReplacing(temporary, candidate);
    if (moved == 0) return candidate;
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
    default:
      return "cannot write " + path.string() + " (" + std::strerror(error) + ")";
  }
}

StreamedFile::StreamedFile(const std::filesystem::path& wanted, const OutputPlacement& placement)
    : wanted_(wanted), placement_(placement) {
  temporary_ = CreateTemporaryBeside(wanted, fd_);
  if (temporary_.empty()) error_ = errno;
}

StreamedFile::~StreamedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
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
  auto scratch = std::make_unique<ScratchFile>(folder, error_);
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
