/*
 * Lets a converter that works on files read from standard input and write to standard output.
 * Input is copied whole into a memory file that is reached by a path, and images can be written
 * into a temporary folder and copied out from there. Both objects own what they made and release
 * it when destroyed, so their paths must not be used after that. Failures come back as a message
 * in `failure`.
 */
#include "StandardStreams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pictavel::cli {
namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

// Writes all of `size` bytes, through interrupted and short writes.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, or the loop could spin for ever.
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Copies `from` to its end into `to`; the errno of a failed read in
// `readError`, of a failed write in `writeError`.
bool CopyStream(int from, int to, int& readError, int& writeError) {
  std::vector<char> chunk(kChunkBytes);
  for (;;) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      readError = errno;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(to, chunk.data(), static_cast<std::size_t>(got))) {
      // A write that returned zero sets no errno, so EIO stands in where there is none.
      writeError = errno ? errno : EIO;
      return false;
    }
  }
}

}  // namespace

// Opening this path gives a new file position at the start, so nothing has to rewind `fd` after
// filling it.
SpooledInput::SpooledInput(int fd) : fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)) {}

SpooledInput::~SpooledInput() { ::close(fd_); }

std::unique_ptr<SpooledInput> SpooledInput::Read(std::string& failure) {
  // In memory rather than in a temporary folder: nothing is left behind
  // whatever ends the program, and the renderer still gets a file it can
  // seek in, as a PDF needs.
  const int fd = ::memfd_create("stdin.pdf", MFD_CLOEXEC);
  if (fd < 0) {
    failure = std::string("cannot hold standard input: ") + std::strerror(errno);
    return nullptr;
  }
  // The object owns the descriptor before the copy starts, so a failed copy closes it on return.
  std::unique_ptr<SpooledInput> spooled(new SpooledInput(fd));
  int readError = 0, writeError = 0;
  if (!CopyStream(STDIN_FILENO, fd, readError, writeError)) {
    failure = readError ? std::string("cannot read standard input: ") + std::strerror(readError)
                        : std::string("cannot hold standard input: ") + std::strerror(writeError);
    return nullptr;
  }
  return spooled;
}

std::unique_ptr<StagingFolder> StagingFolder::Make(std::string& failure) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pictavel-convert.XXXXXX";
  // mkdtemp replaces the Xs in place, so `pattern` holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure = "cannot make a folder for the image in " + pattern.substr(0, pattern.rfind('/')) + ": " +
              std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<StagingFolder>(new StagingFolder(pattern));
}

// The error_code form keeps a failed removal from throwing out of the destructor.
StagingFolder::~StagingFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::filesystem::path> StagingFolder::Files() const {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // An error ends the walk and leaves the files found so far, in no set order.
  for (std::filesystem::recursive_directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  return files;
}

bool CopyToStandardOutput(const std::filesystem::path& file, std::string& failure) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = "cannot read " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  int readError = 0, writeError = 0;
  // On failure, part of the file may already have been written out.
  const bool copied = CopyStream(fd, STDOUT_FILENO, readError, writeError);
  ::close(fd);
  if (!copied) {
    failure = readError ? "cannot read " + file.string() + ": " + std::strerror(readError)
                        : std::string("cannot write to standard output: ") + std::strerror(writeError);
  }
  return copied;
}

}  // namespace pictavel::cli
