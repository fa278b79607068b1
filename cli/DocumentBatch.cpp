/*
 * Gives each document a thread of its own and lets the calling thread decide when the next may
 * begin. Run waits for room, lists the document in running_ and starts Convert, which calls
 * ConvertDocument directly or through the resume ledger, then writes the report line and the
 * result line. The running list, the finished threads and the overall result are shared under one
 * mutex, and changed_ wakes the scheduler when a document starts its first page or ends.
 */
#include "DocumentBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pictavel/ConvertPDFToImages.h"
#include "Interrupt.h"
#include "JsonReport.h"
#include "ResumeLedger.h"
#include "RunDocuments.h"

namespace fs = std::filesystem;

namespace pictavel::cli {
namespace {

// How often a waiting scheduler looks at the interrupt flag, which a signal
// handler sets without waking anyone.
constexpr auto kInterruptPoll = std::chrono::milliseconds(100);

// Passes the engine's page reports on to the display and tells the batch
// when the document's first page has started: from then on the engine
// counts all its pages as waiting for a worker.
class DocumentPages final : public ConversionProgress {
 public:
  DocumentPages(ProgressDisplay& display, std::function<void()> firstPage)
      : display_(display), firstPage_(std::move(firstPage)) {}

  bool IsCancelled() override { return display_.IsCancelled(); }
  void PageStarted(std::int64_t pageNumber) override {
    display_.PageStarted(pageNumber);
    // Several workers may start pages at once; the exchange lets exactly one of them make the
    // call.
    if (!started_.exchange(true)) firstPage_();
  }

 private:
  ProgressDisplay& display_;
  std::function<void()> firstPage_;
  std::atomic<bool> started_{false};
};

struct Outcome {
  std::string status;  // "converted", "failed" or "skipped"
  DocumentOutcome document;
};

Outcome ConvertWithLedger(const fs::path& file, const RunSettings& settings, ProgressDisplay& display,
                          ConversionProgress& pages, ResumeLedger& ledger) {
  Outcome outcome{"failed", {}};
  // Asked before claiming, so a document outside the --keep-tree root never takes a claim.
  const auto subfolder = OutputSubfolder(file, settings, outcome.document.reason);
  if (!subfolder) return outcome;
  ClaimResult claimed = ledger.Claim(file);
  switch (claimed.status) {
    case ClaimStatus::AlreadyDone:
      outcome.status = "skipped";
      outcome.document.reason = "already converted";
      return outcome;
    case ClaimStatus::Busy:
      outcome.status = "skipped";
      outcome.document.reason = "being converted by another run (process " + claimed.detail + ")";
      return outcome;
    case ClaimStatus::Failed:
      outcome.document.reason = claimed.detail;
      return outcome;
    case ClaimStatus::Claimed:
      break;
  }
  // Pages are drawn into the claim's own work folder first; Publish moves them into the output
  // folder afterwards.
  RunSettings staged = settings;
  staged.outputFolder = claimed.claim->WorkFolder();
  staged.keepTreeRoot.reset();  // the claim publishes into the mirrored folder
  outcome.document = ConvertDocument(file, staged, display, &pages);
  // Pages of a cancelled or failed document stay, as in a run without
  // --resume; the journal lets the next run take them away again.
  std::string refusal;
  const auto destination = claimed.claim->Publish(*subfolder, settings.request.overwriteExisting,
                                                  settings.documents, refusal, settings.request.outputRun);
  if (!destination) {
    outcome.document.converted = false;
    outcome.document.pagesWritten = 0;
    outcome.document.reason =
        refusal.empty() ? "cannot move its files into " + (settings.outputFolder / *subfolder).string() : refusal;
  } else {
    outcome.document.folder = *destination;
    // Recorded as done only after Publish succeeded, and only for a fully converted document. If
    // recording fails, the document counts as failed although its files have been moved.
    if (outcome.document.converted && !claimed.claim->Complete()) {
      outcome.document.converted = false;
      outcome.document.reason = "cannot record it as done in " + ledger.Folder().string();
    }
  }
  if (outcome.document.converted) outcome.status = "converted";
  return outcome;
}

class Batch {
 public:
  // Keeps references to all three arguments, so they must outlive the batch. With 4 workers up to
  // 8 documents may run; with 1 or fewer, a single one.
  Batch(const RunSettings& settings, ProgressDisplay& display, const BatchSettings& batch)
      : settings_(settings),
        display_(display),
        batch_(batch),
        // One worker: strictly one document after the other. More: a
        // document may start while others finish, up to twice the workers.
        maxRunning_(batch.pageWorkers <= 1 ? 1 : 2 * batch.pageWorkers) {
    // The copy is made only when the list has entries. Convert uses it only for a file found in
    // that list, so it is never null there.
    if (!batch.neverReplacing.empty()) {
      keepingFiles_ = std::make_unique<RunSettings>(settings);
      keepingFiles_->request.overwriteExisting = false;
    }
  }

  bool Run(const std::vector<fs::path>& documents) {
    for (const fs::path& document : documents) {
      if (InterruptRequested()) break;
      const std::string key = OutputNameKey(document);
      if (!WaitForRoom(key)) break;
      // Held until the thread object is stored in its entry: Convert ends by moving that object
      // out under the same mutex, so it cannot find it still empty.
      std::lock_guard lock(mutex_);
      running_.push_back(Running{key, false, {}});
      auto entry = std::prev(running_.end());
      entry->thread = std::thread([this, document, entry] { Convert(document, entry); });
      JoinFinishedLocked();
    }
    // Reached after an interrupt too: the threads use this object, so Run may not return before
    // the last one has left running_ and been joined.
    std::unique_lock lock(mutex_);
    while (!running_.empty()) changed_.wait(lock);
    JoinFinishedLocked();
    return allConverted_ && !InterruptRequested();
  }

 private:
  struct Running {
    std::string key;
    bool started = false;
    std::thread thread;
  };
  using Entry = std::list<Running>::iterator;

  // A document that has not started a page holds back all others; if it ends without one, erasing
  // its entry lifts the block. Keys clash when either begins with the other: "scan" and "scan2"
  // never run together, while "scan1" and "scan2" may.
  bool CanStartLocked(const std::string& key) const {
    if (static_cast<int>(running_.size()) >= maxRunning_) return false;
    return std::all_of(running_.begin(), running_.end(), [&](const Running& r) {
      return r.started && !r.key.starts_with(key) && !key.starts_with(r.key);
    });
  }

  // False when the run was interrupted while waiting.
  bool WaitForRoom(const std::string& key) {
    for (;;) {
      std::unique_lock lock(mutex_);
      while (!CanStartLocked(key)) {
        if (InterruptRequested()) return false;
        changed_.wait_for(lock, kInterruptPoll);
      }
      if (running_.empty()) return true;
      // The mutex is released while waiting on the engine, because a document's first page and its
      // end both need it; the conditions are then checked again.
      lock.unlock();
      WaitForNoWaitingPage();
      lock.lock();
      if (CanStartLocked(key)) return true;
    }
  }

  void Convert(const fs::path& file, Entry entry) {
    const auto start = std::chrono::steady_clock::now();
    DocumentPages pages(display_, [this, entry] {
      std::lock_guard lock(mutex_);
      entry->started = true;
      changed_.notify_all();
    });
    const bool keepFiles =
        std::binary_search(batch_.neverReplacing.begin(), batch_.neverReplacing.end(), file);
    const RunSettings& settings = keepFiles ? *keepingFiles_ : settings_;
    Outcome outcome{"failed", {}};
    if (batch_.ledger) {
      outcome = ConvertWithLedger(file, settings, display_, pages, *batch_.ledger);
    } else {
      outcome.document = ConvertDocument(file, settings, display_, &pages);
      if (outcome.document.converted) outcome.status = "converted";
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    // The report line first: whoever saw the result line finds it there.
    if (batch_.report) {
      batch_.report->Write({file.string(), outcome.status, outcome.document.pagesWritten,
                            outcome.document.failedPages, outcome.document.reason, seconds.count(),
                            outcome.document.pagesLeftOut});
    }
    if (!outcome.document.warning.empty()) display_.ReportWarning(file.string(), outcome.document.warning);

    if (outcome.status == "converted") {
      display_.ReportConverted(file.string(), outcome.document.folder.string(), outcome.document.note);
    } else if (outcome.status == "skipped") {
      display_.ReportSkipped(file.string(), outcome.document.reason);
    } else {
      display_.ReportFailed(file.string(), outcome.document.reason);
    }
    std::lock_guard lock(mutex_);
    if (outcome.status == "failed") allConverted_ = false;
    // A thread cannot join itself, so it leaves its handle for the scheduler. The move must come
    // before the erase, since destroying a joinable std::thread ends the program.
    finished_.push_back(std::move(entry->thread));
    running_.erase(entry);
    changed_.notify_all();
  }

  // The caller holds mutex_. This cannot deadlock: a thread enters finished_ in its last locked
  // section and does not need the mutex again.
  void JoinFinishedLocked() {
    for (std::thread& thread : finished_) {
      // The thread that put itself here may still be leaving Convert.
      if (thread.joinable()) thread.join();
    }
    finished_.clear();
  }

  const RunSettings& settings_;
  std::unique_ptr<RunSettings> keepingFiles_;  // settings_ without --overwrite
  ProgressDisplay& display_;
  const BatchSettings& batch_;
  const int maxRunning_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // A list, because each thread keeps an iterator to its entry while others are added and erased.
  std::list<Running> running_;
  std::vector<std::thread> finished_;
  bool allConverted_ = true;
};

}  // namespace

bool RunDocumentBatch(const std::vector<fs::path>& documents, const RunSettings& settings, ProgressDisplay& display,
                      const BatchSettings& batch) {
  SetPageWorkerCount(batch.pageWorkers);
  Batch runner(settings, display, batch);
  return runner.Run(documents);
}

}  // namespace pictavel::cli
