// --resume: what earlier runs into an output folder finished, kept in the
// folder's ".pictavel-resume" folder so that every run into that folder,
// on any machine that shares it, sees the same record.
//
// A document is converted into a work folder of its own, then its files are
// moved to the output folder under free names, each move noted in the
// document's journal first. Only then is the document recorded done, by
// renaming its finished record into place. A run that dies on the way
// leaves its work folder and journal; the next run removes the work folder
// and every file the journal names (still the same file, by inode) before
// it converts the document again. A lock file held with flock() while a
// document is converted keeps two live runs from writing the same document;
// the system drops the lock of a run that dies.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "pictavel/ImageConversion.h"
#include "pictavel/OutputRun.h"

namespace pictavel::cli {

// The options of `request` (a template without per-document fields) that
// shape the output files, as text: runs with the same text write the same
// files.
std::string OutputOptionsText(const ImageConversion& request, bool separateFolder,
                              const std::optional<std::filesystem::path>& keepTreeRoot = std::nullopt);

class DocumentClaim;

enum class ClaimStatus { Claimed, AlreadyDone, Busy, Failed };

struct ClaimResult {
  ClaimStatus status = ClaimStatus::Failed;
  std::unique_ptr<DocumentClaim> claim;  // for Claimed
  std::string detail;  // the holder's process id for Busy, the error for Failed
};

class ResumeLedger {
 public:
  // `optionsText` names every option that changes the output files: a
  // document done with other options is converted again.
  static std::unique_ptr<ResumeLedger> Open(const std::filesystem::path& outputFolder, const std::string& optionsText,
                                            std::string& error);

  // Takes `document` for this run: cleans up what a cut run left of it and
  // makes an empty work folder; or tells that it is done or taken.
  ClaimResult Claim(const std::filesystem::path& document);

  const std::filesystem::path& Folder() const { return folder_; }

  // Whether `name` (relative to the output folder) is an output that a
  // --resume run into the folder published: named by a done record or by
  // a journal of a run that is publishing or was cut short. Safe to call
  // from several threads.
  bool Recorded(const std::string& name);

 private:
  ResumeLedger(std::filesystem::path outputFolder, std::string optionsText);

  // Reads the done records not read yet and every journal.
  void ReadRecordsLocked();

  std::filesystem::path outputFolder_;
  std::filesystem::path folder_;
  std::string optionsText_;
  std::string optionsKey_;
  std::mutex recordsMutex_;
  std::unordered_set<std::string> recordedNames_;  // as JSON strings
  std::unordered_set<std::string> doneRecordsRead_;
};

class DocumentClaim {
 public:
  // Gives up the lock; a document not recorded done keeps its journal, so
  // that the next run removes what this one published of it.
  ~DocumentClaim();
  DocumentClaim(const DocumentClaim&) = delete;
  DocumentClaim& operator=(const DocumentClaim&) = delete;

  // Where the engine writes this document's files.
  const std::filesystem::path& WorkFolder() const { return work_; }

  // Moves every file and folder of the work folder into `subfolder` of the
  // output folder: under its own name or the next free one ("name 1.ext",
  // ...), replacing an existing regular file only with `overwrite`, and
  // never the document itself nor one of `protectedFiles`. Without
  // `overwrite`, a name that is taken by something no --resume run
  // recorded moves nothing: a run repeated over an earlier run's files
  // would otherwise add a second copy of each; `refusal` then says why.
  // Answers the folder, or the document's own folder when the work folder
  // held one; nullopt when refused or when a move failed. Files `run` has
  // published are never replaced either.
  std::optional<std::filesystem::path> Publish(const std::filesystem::path& subfolder, bool overwrite,
                                               const std::vector<std::filesystem::path>& protectedFiles,
                                               std::string& refusal, const OutputRun* run = nullptr);

  // Records the document done with this run's options.
  bool Complete();

 private:
  friend class ResumeLedger;
  DocumentClaim(ResumeLedger& ledger, int lockFd, std::filesystem::path document, std::filesystem::path outputFolder,
                std::filesystem::path lock, std::filesystem::path work, std::filesystem::path journal,
                std::filesystem::path done, std::string doneText);

  bool Journal(const std::string& record);

  ResumeLedger& ledger_;
  int lockFd_;
  std::filesystem::path document_;
  std::filesystem::path outputFolder_;
  std::filesystem::path lock_;
  std::filesystem::path work_;
  std::filesystem::path journal_;
  std::filesystem::path done_;
  std::string doneText_;
  std::string published_;  // JSON array items, for the done record
};

}  // namespace pictavel::cli
