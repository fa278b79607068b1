#include "pictavel/WatchOutputs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "output/FileOutput.h"
#include "pictavel/OutputNames.h"

namespace pictavel {
namespace {

constexpr char kWorkFolderPrefix[] = ".pictavel-watch.";
constexpr char kLockName[] = ".in-use";

bool Identity(const std::filesystem::path& path, dev_t& device, ino_t& inode) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  device = status.st_dev;
  inode = status.st_ino;
  return true;
}

// Still the very item recorded: nobody replaced or moved it meanwhile.
bool StillThere(const std::filesystem::path& path, dev_t device, ino_t inode) {
  dev_t nowDevice = 0;
  ino_t nowInode = 0;
  return Identity(path, nowDevice, nowInode) && nowDevice == device && nowInode == inode;
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const OutputFile* Find(const OutputSet* set, const std::filesystem::path& folder, const std::string& name) {
  if (!set || set->folder != folder) return nullptr;
  for (const OutputFile& file : set->files)
    if (file.name == name) return &file;
  return nullptr;
}

// The folder the images go to, and whether it was made for them now.
std::filesystem::path TargetFolder(const InstallChoice& choice, OutputSet& set, bool& madeNow) {
  madeNow = false;
  if (!choice.separateFolder) return choice.destination;
  const OutputSet* previous = choice.previous;
  if (previous && previous->ownFolder && StillThere(previous->folder, previous->folderDevice, previous->folderInode)) {
    set.ownFolder = true;
    return previous->folder;
  }
  if (auto made = GetUniqueFolderPathForFile(choice.destination, choice.source, true)) {
    set.ownFolder = true;
    madeNow = true;
    return *made;
  }
  // A plain file holds the name: the destination itself, as when folders
  // per document are off.
  return choice.destination;
}

}  // namespace

std::unique_ptr<WorkFolder> WorkFolder::Create(const std::filesystem::path& destination, int& error) {
  std::error_code ignored;
  std::filesystem::create_directories(destination, ignored);
  std::string pattern = (destination / (std::string(kWorkFolderPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = errno;
    return nullptr;
  }
  const std::filesystem::path folder = pattern;
  const int lock = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    error = errno;
    if (lock >= 0) ::close(lock);
    std::filesystem::remove_all(folder, ignored);
    return nullptr;
  }
  return std::unique_ptr<WorkFolder>(new WorkFolder(folder, lock));
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  ::close(lock_);
}

void WorkFolder::RemoveAbandoned(const std::filesystem::path& destination) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(destination, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().starts_with(kWorkFolderPrefix)) continue;
    std::error_code statusError;
    if (!std::filesystem::is_directory(it->symlink_status(statusError))) continue;
    // No lock file: made this very moment, or not ours. Left alone.
    const int lock = ::open((it->path() / kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
    ::close(lock);
  }
}

std::optional<OutputSet> InstallOutputs(const WorkFolder& work, const InstallChoice& choice, int& error,
                                        std::string& failure) {
  error = 0;
  OutputSet set;
  bool madeNow = false;
  set.folder = TargetFolder(choice, set, madeNow);
  Identity(set.folder, set.folderDevice, set.folderInode);
  OutputPlacement placement;
  placement.replace = choice.overwrite;
  placement.run = choice.run;
  placement.Protect(choice.source);
  std::vector<std::string> replaced;

  auto undo = [&] {
    for (const OutputFile& file : set.files) {
      // A file that took a previous one's name cannot give it back; it goes
      // too, and the previous one with it is lost to this set.
      ::unlink((set.folder / file.name).c_str());
    }
    if (madeNow) ::rmdir(set.folder.c_str());
  };

  for (const std::string& name : FileNames(work.path())) {
    // The lock, and nothing else: no image of a document begins with a dot.
    if (name.starts_with('.')) continue;
    const std::filesystem::path from = work.path() / name;
    const std::filesystem::path wanted = set.folder / name;
    std::filesystem::path placed;
    const OutputFile* old = Find(choice.previous, set.folder, name);
    if (old && StillThere(wanted, old->device, old->inode)) {
      // The image made of the old content gives its name to the new one.
      if (::rename(from.c_str(), wanted.c_str()) != 0) {
        error = errno;
      } else {
        placed = wanted;
        replaced.push_back(name);
      }
    } else {
      placement.extension = std::filesystem::path(name).extension().string();
      if (!placement.extension.empty()) placement.extension.erase(0, 1);
      placed = PublishFile(from, wanted, placement, error);
    }
    if (placed.empty()) {
      if (error == 0) error = EIO;
      failure = WriteFailureReason(error, wanted);
      undo();
      return std::nullopt;
    }
    OutputFile file{placed.filename().string(), 0, 0};
    Identity(placed, file.device, file.inode);
    set.files.push_back(std::move(file));
  }

  // What the old content made and the new one did not: gone, as long as it
  // is still what we made.
  if (const OutputSet* previous = choice.previous) {
    for (const OutputFile& file : previous->files) {
      if (previous->folder == set.folder && std::find(replaced.begin(), replaced.end(), file.name) != replaced.end())
        continue;
      const std::filesystem::path path = previous->folder / file.name;
      if (StillThere(path, file.device, file.inode)) ::unlink(path.c_str());
    }
    if (previous->ownFolder && previous->folder != set.folder &&
        StillThere(previous->folder, previous->folderDevice, previous->folderInode))
      ::rmdir(previous->folder.c_str());
  }
  return set;
}

}  // namespace pictavel
