// The images of one watch conversion. They are made in a hidden work
// folder inside the destination and put into place only once the document
// converted whole, so a stopped, cancelled or failed conversion leaves no
// partial set behind. A set remembered from an earlier conversion of the
// same source (whose content changed before it could be deleted or moved)
// is replaced by the new one instead of getting "name 1" copies beside it;
// nothing else is ever replaced but what the overwrite setting allows.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictavel/OutputRun.h"

namespace pictavel {

struct OutputFile {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};

struct OutputSet {
  std::filesystem::path folder;
  bool ownFolder = false;  // made for this document (a folder per document)
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  std::vector<OutputFile> files;
};

// A new hidden folder inside the destination, removed with whatever it
// still holds when dropped. A lock file inside tells it is in use, so that
// one a killed process left behind can be told from another watcher's.
class WorkFolder {
 public:
  // nullptr with `error` set to the errno when it cannot be made.
  static std::unique_ptr<WorkFolder> Create(const std::filesystem::path& destination, int& error);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

  // Removes the work folders in `destination` that no process holds any
  // more (their watcher was killed halfway through a document).
  static void RemoveAbandoned(const std::filesystem::path& destination);

 private:
  WorkFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
  std::filesystem::path path_;
  int lock_;
};

struct InstallChoice {
  std::filesystem::path destination;
  std::filesystem::path source;  // never replaced; names the per-document folder
  bool separateFolder = true;
  bool overwrite = false;
  const OutputSet* previous = nullptr;  // to be replaced, when known
  // What the run put into place before is never replaced by it.
  OutputRun* run = nullptr;
};

// Moves every file of `work` into place and answers the set they now form.
// On failure nothing new stays in place, the previous set is untouched, and
// `failure` says why (with `error` the errno).
std::optional<OutputSet> InstallOutputs(const WorkFolder& work, const InstallChoice& choice, int& error,
                                        std::string& failure);

}  // namespace pictavel
