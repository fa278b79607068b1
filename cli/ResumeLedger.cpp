#include "ResumeLedger.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "JsonReport.h"
#include "KeepTree.h"
#include "PageSetText.h"
#include "Shard.h"

namespace fs = std::filesystem;

namespace pictavel::cli {
namespace {

constexpr const char* kLedgerFolderName = ".pictavel-resume";
constexpr int kLockAttempts = 100;

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// A whole file under its final name or not at all.
bool WriteFileAtomically(const fs::path& file, const std::string& bytes) {
  std::string temp = file.string() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), file.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<Identity> IdentityOf(const fs::path& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

// Journal records: "device inode name" ended by NUL, since a name taken
// from a document's may hold any character but NUL.
std::string JournalRecord(const Identity& identity, const std::string& name) {
  return std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " + name + '\0';
}

// A name relative to the output folder that stays inside it.
bool InsideName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const fs::path& part : fs::path(name)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

template <typename Visit>
void ForEachJournalRecord(const fs::path& journal, Visit visit) {
  std::ifstream in(journal, std::ios::binary);
  std::string record;
  while (std::getline(in, record, '\0')) {
    std::istringstream fields(record);
    std::uintmax_t device = 0, inode = 0;
    if (!(fields >> device >> inode) || fields.get() != ' ') continue;
    std::string name;
    std::getline(fields, name, '\0');
    if (InsideName(name)) visit(device, inode, name);
  }
}

// Removes what a cut run published: only entries that are still the very
// files it moved there.
void RemovePublished(const fs::path& journal, const fs::path& outputFolder) {
  ForEachJournalRecord(journal, [&](std::uintmax_t device, std::uintmax_t inode, const std::string& name) {
    const fs::path target = outputFolder / name;
    const auto identity = IdentityOf(target);
    if (!identity || identity->device != device || identity->inode != inode) return;
    std::error_code ignored;
    fs::remove_all(target, ignored);
  });
}

// The names of a done record's "outputs", still as JSON strings: the record
// is the ledger's own writing, so its strings need no decoding to compare.
void AddRecordedOutputs(const std::string& record, std::unordered_set<std::string>& names) {
  const std::string marker = "\"outputs\":[";
  std::size_t pos = record.rfind(marker);
  if (pos == std::string::npos) return;
  for (pos += marker.size(); pos < record.size() && record[pos] == '"';) {
    std::size_t end = pos + 1;
    while (end < record.size() && record[end] != '"') end += record[end] == '\\' ? 2 : 1;
    if (end >= record.size()) return;
    names.insert(record.substr(pos, end + 1 - pos));
    pos = end + 1;
    if (pos < record.size() && record[pos] == ',') ++pos;
  }
}

// Moves `from` to `to` unless `to` exists; errno EEXIST when it does.
bool MoveWithoutReplacing(const fs::path& from, const fs::path& to, bool isFolder) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // name just the same; a folder can only be checked first.
  if (!isFolder) {
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
  }
  struct stat status {};
  if (lstat(to.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// The pages as records before page sets spelt them (all, N, A-B), so that
// those records still count; other sets in the spelling of --pages.
std::string PagesRecordText(const PageSet& pages) {
  const std::vector<PageSpan>& spans = pages.Spans();
  if (pages.IsEveryPage()) return "0:1-1";
  if (spans.size() == 1 && spans[0].last != kToTheLastPage) {
    return (spans[0].first == spans[0].last ? "1:" : "2:") + std::to_string(spans[0].first) + "-" +
           std::to_string(spans[0].last);
  }
  return PageSpansText(spans);
}

std::string Candidate(const std::string& base, const std::string& extension, long n) {
  return (n == 0 ? base : base + " " + std::to_string(n)) + extension;
}

}  // namespace

std::string OutputOptionsText(const ImageConversion& request, bool separateFolder,
                              const std::optional<fs::path>& keepTreeRoot) {
  const ImageConversionOptions& o = request.options;
  const ImageResizeOptions& r = request.resizeOptions;
  // The pages go in whole between the fixed parts: a long set must not be
  // cut, or two sets could share a record.
  char head[128];
  std::snprintf(head, sizeof head, "type=%d resolution=%lld quality=%.6g color=%d pages=", CodeOf(o.imageType),
                static_cast<long long>(o.resolution), o.compressionQuality, CodeOf(o.colorModel));
  char tail[256];
  std::snprintf(tail, sizeof tail, " resize=%d:%.6gx%.6g/%d overwrite=%d separate-folder=%d",
                request.resizeEnabled ? 1 : 0, r.width, r.height,
                // Ledgers written before the unit had a default say 0 without a size.
                request.resizeEnabled ? CodeOf(r.sizeUnit) : 0, request.overwriteExisting ? 1 : 0,
                separateFolder ? 1 : 0);
  std::string text = head + PagesRecordText(o.pages) + tail;
  // Only where it changes the files, so that records of the default, and of
  // runs from before the option, still match.
  if (o.imageType == ImageType::PNG && o.pngCompression == PngCompression::Small) text += " png-compression=small";
  if (!keepTreeRoot) return text;
  return text + " keep-tree=" + AbsoluteFolder(*keepTreeRoot).string();
}

ResumeLedger::ResumeLedger(fs::path outputFolder, std::string optionsText)
    : outputFolder_(std::move(outputFolder)),
      folder_(outputFolder_ / kLedgerFolderName),
      optionsText_(std::move(optionsText)),
      optionsKey_(Hex(StableHash(optionsText_))) {}

std::unique_ptr<ResumeLedger> ResumeLedger::Open(const fs::path& outputFolder, const std::string& optionsText,
                                                 std::string& error) {
  std::unique_ptr<ResumeLedger> ledger(new ResumeLedger(outputFolder, optionsText));
  std::error_code ec;
  fs::create_directories(ledger->folder_, ec);
  if (!fs::is_directory(ledger->folder_, ec)) {
    error = "cannot create " + ledger->folder_.string();
    return nullptr;
  }
  return ledger;
}

bool ResumeLedger::Recorded(const std::string& name) {
  const std::string encoded = JsonString(name);
  std::lock_guard lock(recordsMutex_);
  if (recordedNames_.count(encoded) > 0) return true;
  ReadRecordsLocked();
  return recordedNames_.count(encoded) > 0;
}

void ResumeLedger::ReadRecordsLocked() {
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.ends_with(".done")) {
      // Done records are written whole under their name and never change.
      if (doneRecordsRead_.count(file) > 0) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream record;
      record << in.rdbuf();
      if (!in) continue;
      AddRecordedOutputs(record.str(), recordedNames_);
      doneRecordsRead_.insert(file);
    } else if (file.ends_with(".journal")) {
      ForEachJournalRecord(it->path(), [&](std::uintmax_t, std::uintmax_t, const std::string& name) {
        recordedNames_.insert(JsonString(name));
      });
    }
  }
}

ClaimResult ResumeLedger::Claim(const fs::path& document) {
  ClaimResult result;
  std::error_code ec;
  const fs::path absolute = fs::absolute(document, ec).lexically_normal();
  const std::string key = Hex(StableHash(absolute.native()));
  const fs::path lock = folder_ / (key + ".lock");

  int fd = -1;
  for (int attempt = 0; attempt < kLockAttempts && fd < 0; ++attempt) {
    fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      result.detail = "cannot create " + lock.string() + ": " + std::strerror(errno);
      return result;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      char pid[32] = {};
      const ssize_t got = pread(fd, pid, sizeof pid - 1, 0);
      close(fd);
      if (error == EWOULDBLOCK) {
        result.status = ClaimStatus::Busy;
        result.detail = got > 0 ? std::string(pid, strcspn(pid, "\n")) : "unknown";
      } else {
        result.detail = "cannot lock " + lock.string() + ": " + std::strerror(error);
      }
      return result;
    }
    // The holder before us may have removed the file after we opened it:
    // our lock is then on a file nobody else will find. Lock the current one.
    struct stat held {}, current {};
    if (fstat(fd, &held) != 0 || stat(lock.c_str(), &current) != 0 || held.st_ino != current.st_ino ||
        held.st_dev != current.st_dev) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    result.detail = "cannot lock " + lock.string();
    return result;
  }
  if (ftruncate(fd, 0) == 0) WriteAll(fd, std::to_string(getpid()) + "\n");

  const fs::path done = folder_ / (key + "." + optionsKey_ + ".done");
  const std::string doneText = "{\"path\":" + JsonString(absolute.string()) + ",\"options\":" +
                               JsonString(optionsText_) + ",\"outputs\":[";
  // The journal belongs to one set of options: a run that died between
  // recording the document done and removing its journal must not have its
  // files taken away by a later run with other options.
  const fs::path journal = folder_ / (key + "." + optionsKey_ + ".journal");
  std::unique_ptr<DocumentClaim> claim(
      new DocumentClaim(*this, fd, absolute, outputFolder_, lock, folder_ / (key + ".work"), journal, done, doneText));
  if (fs::exists(done, ec)) {
    fs::remove(journal, ec);
    result.status = ClaimStatus::AlreadyDone;
    return result;  // the claim's end gives the lock back
  }
  RemovePublished(claim->journal_, outputFolder_);
  fs::remove_all(claim->work_, ec);
  fs::remove(claim->journal_, ec);
  if (!fs::create_directory(claim->work_, ec)) {
    result.detail = "cannot create " + claim->work_.string();
    return result;
  }
  result.status = ClaimStatus::Claimed;
  result.claim = std::move(claim);
  return result;
}

DocumentClaim::DocumentClaim(ResumeLedger& ledger, int lockFd, fs::path document, fs::path outputFolder,
                             fs::path lock, fs::path work, fs::path journal, fs::path done, std::string doneText)
    : ledger_(ledger),
      lockFd_(lockFd),
      document_(std::move(document)),
      outputFolder_(std::move(outputFolder)),
      lock_(std::move(lock)),
      work_(std::move(work)),
      journal_(std::move(journal)),
      done_(std::move(done)),
      doneText_(std::move(doneText)) {}

DocumentClaim::~DocumentClaim() {
  std::error_code ignored;
  fs::remove_all(work_, ignored);
  // Removed while still held, so a run that opens it afterwards makes a
  // new one rather than locking a file nobody else sees.
  unlink(lock_.c_str());
  close(lockFd_);
}

bool DocumentClaim::Journal(const std::string& record) {
  const int fd = open(journal_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, record);
  return close(fd) == 0 && ok;
}

std::optional<fs::path> DocumentClaim::Publish(const fs::path& subfolder, bool overwrite,
                                               const std::vector<fs::path>& protectedFiles, std::string& refusal,
                                               const OutputRun* run) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(work_, ec)) {
    // Dot files are the engine's temporary files, never outputs.
    if (!entry.path().filename().string().starts_with(".")) entries.push_back(entry.path());
  }
  if (ec) return std::nullopt;
  std::sort(entries.begin(), entries.end());
  std::vector<Identity> untouchable;
  for (const fs::path& file : protectedFiles) {
    if (const auto identity = IdentityOf(file)) untouchable.push_back(*identity);
  }
  if (const auto identity = IdentityOf(document_)) untouchable.push_back(*identity);
  const auto isUntouchable = [&](const struct stat& status) {
    if (run && run->IsPublished(status.st_dev, status.st_ino)) return true;
    return std::any_of(untouchable.begin(), untouchable.end(), [&](const Identity& identity) {
      return identity.device == status.st_dev && identity.inode == status.st_ino;
    });
  };

  const fs::path folder = subfolder.empty() ? outputFolder_ : outputFolder_ / subfolder;
  if (!subfolder.empty() && !fs::create_directories(folder, ec) && ec) return std::nullopt;
  // Names in the journal and the done record are relative to the output
  // folder.
  const auto recordName = [&](const std::string& name) {
    return subfolder.empty() ? name : (subfolder / name).string();
  };
  if (!overwrite) {
    for (const fs::path& from : entries) {
      const std::string name = from.filename().string();
      struct stat status {};
      if (lstat((folder / name).c_str(), &status) == 0 && !ledger_.Recorded(recordName(name))) {
        refusal = (folder / name).string() +
                  " is already there, and no --resume run recorded it: remove what an earlier run without "
                  "--resume wrote, convert into another folder, or give --overwrite";
        return std::nullopt;
      }
    }
  }

  fs::path destination = folder;
  for (const fs::path& from : entries) {
    const auto identity = IdentityOf(from);
    if (!identity) return std::nullopt;
    const bool isFolder = fs::is_directory(fs::symlink_status(from, ec));
    const std::string base = isFolder ? from.filename().string() : from.stem().string();
    const std::string extension = isFolder ? std::string() : from.extension().string();
    bool moved = false;
    for (long n = 0; !moved; ++n) {
      const std::string name = Candidate(base, extension, n);
      const fs::path to = folder / name;
      if (!Journal(JournalRecord(*identity, recordName(name)))) return std::nullopt;
      if (overwrite && !isFolder) {
        // Replace a regular file only, and never the document being read.
        struct stat status {};
        const bool taken = lstat(to.c_str(), &status) == 0;
        if (!taken || (S_ISREG(status.st_mode) && !isUntouchable(status))) {
          if (std::rename(from.c_str(), to.c_str()) != 0) return std::nullopt;
          moved = true;
        }
      } else if (MoveWithoutReplacing(from, to, isFolder)) {
        moved = true;
      } else if (errno != EEXIST && errno != ENOTEMPTY) {
        return std::nullopt;
      }
      if (moved) {
        if (isFolder) destination = to;
        if (published_.size() > 0) published_ += ",";
        published_ += JsonString(recordName(name));
      }
    }
  }
  return destination;
}

bool DocumentClaim::Complete() {
  if (!WriteFileAtomically(done_, doneText_ + published_ + "]}\n")) return false;
  std::error_code ignored;
  fs::remove(journal_, ignored);
  return true;
}

}  // namespace pictavel::cli
