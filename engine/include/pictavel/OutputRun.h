// What the documents of one run share about their outputs: the files the run
// has published, which the run itself never replaces (two documents of the
// same name each keep their result, whatever --overwrite says), and the
// folders it writes into, held open from their first use so that a folder
// moved, removed or swapped for a link during the run is noticed instead of
// followed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace pictavel {

// A folder open as a directory descriptor; every output file is made,
// published and removed relative to it.
class HeldFolder {
 public:
  // Opens `path`. `ours`: the folder was made by this run, so a link at its
  // name is never followed. Null with `error` set when it cannot be opened.
  static std::shared_ptr<HeldFolder> Open(const std::filesystem::path& path, bool ours, int& error);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // True while the folder's path still leads to the folder held and the
  // folder still exists.
  bool InPlace() const;
  // Why the folder can no longer be written into.
  std::string GoneReason() const;

 private:
  HeldFolder(int fd, std::filesystem::path path, bool ours, dev_t device, ino_t inode);
  int fd_;
  std::filesystem::path path_;
  bool ours_;
  dev_t device_;
  ino_t inode_;
};

class OutputRun {
 public:
  // Holds the folder at `path` for the rest of the run: a caller that checks
  // or makes the output folder holds it at once. `ours`: made by the run.
  // False, with `failure` set, when it cannot be opened.
  bool Hold(const std::filesystem::path& path, std::string& failure, bool ours = false);
  // The folder a document writes into: the one held by the run under
  // `path`, else `path` opened now for this document alone. Null, with
  // `failure` set, when it cannot be opened or a held folder is no longer
  // where it was; the rest of the run then fails too.
  std::shared_ptr<HeldFolder> Folder(const std::filesystem::path& path, std::string& failure);

  // Lets go of a folder held with Hold.
  void Release(const std::filesystem::path& path);
  // Removes a folder the run made and holds, with the files in it, when it
  // is still where it was made: the files relative to its descriptor, so
  // nothing elsewhere is touched. Lets go of it either way; false when
  // anything stays.
  bool RemoveOwnFolder(const std::filesystem::path& path);

  void Published(dev_t device, ino_t inode);
  bool IsPublished(dev_t device, ino_t inode) const;

  // Once a folder of the run went astray, every later document fails with
  // the reason given here.
  void Fail(const std::string& reason);
  std::string Failure() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::pair<dev_t, ino_t>> published_;
  std::map<std::filesystem::path, std::shared_ptr<HeldFolder>> folders_;
  std::string failure_;
};

}  // namespace pictavel
