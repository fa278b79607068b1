#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "FileOutput.h"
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

}  // namespace

StreamedFile::StreamedFile(const std::filesystem::path& finalPath) : finalPath_(finalPath) {
  const std::filesystem::path folder =
      finalPath.has_parent_path() ? finalPath.parent_path() : std::filesystem::path(".");
  std::string temp = (folder / ("." + finalPath.filename().string() + ".XXXXXX")).string();
  fd_ = mkstemp(temp.data());
  if (fd_ < 0) return;
  temporaryPath_ = temp;
  // mkstemp creates 0600; output files get the usual permissions.
  fchmod(fd_, 0666 & ~CurrentUmask());
}

StreamedFile::~StreamedFile() { Discard(); }

void StreamedFile::Discard() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temporaryPath_.c_str());
}

bool StreamedFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0 || failed_) return false;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = pwrite(fd_, data + written, size - written, static_cast<off_t>(offset + written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  size_ = std::max<std::uint64_t>(size_, offset + size);
  return true;
}

bool StreamedFile::Append(const std::uint8_t* data, std::size_t size) { return WriteAt(size_, data, size); }

std::size_t StreamedFile::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool StreamedFile::Publish() {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  if (close(fd_) != 0) ok = false;
  fd_ = -1;
  if (ok && std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) ok = false;
  if (!ok) unlink(temporaryPath_.c_str());
  return ok;
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  StreamedFile file(path);
  return file.IsOpen() && file.Append(bytes.data(), bytes.size()) && file.Publish();
}

}  // namespace pictavel
