// Runs watch batches one at a time on one worker thread, started by the
// first request whichever thread makes it. A request while a batch runs
// leaves one batch waiting behind it; further requests meanwhile add
// nothing, so a burst of changes costs at most one more batch.
//
// A batch may answer that a file was still being written: the queue then
// looks again by itself after the time the batch names, since no further
// change may come to wake it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace pictavel {

class WatchQueue {
 public:
  // Answers when to look again, or nullopt when nothing is left waiting.
  using Batch = std::function<std::optional<std::chrono::milliseconds>()>;

  explicit WatchQueue(Batch batch);
  // Waits for the running batch; a waiting batch or look-again is dropped.
  ~WatchQueue();
  WatchQueue(const WatchQueue&) = delete;
  WatchQueue& operator=(const WatchQueue&) = delete;

  // Any thread.
  void Request();
  // Forgets a pending look-again, and the one the running batch may ask
  // for (watching stopped); a requested batch and the running one still
  // run.
  void ForgetLookAgain();

  // Nothing running, nothing requested, no look-again pending.
  bool IsIdle() const;
  // True once idle within `timeout`.
  bool WaitUntilIdle(std::chrono::milliseconds timeout) const;
  // Batches finished so far.
  long BatchesRun() const;

 private:
  void Work();

  const Batch batch_;
  std::once_flag started_;
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable idle_;
  bool requested_ = false;
  bool running_ = false;
  bool ending_ = false;
  // Cleared by ForgetLookAgain, so that the answer of a batch running at
  // that moment is dropped too; set again by the next request.
  bool lookAgainWanted_ = true;
  std::optional<std::chrono::steady_clock::time_point> lookAgainAt_;
  long batchesRun_ = 0;
};

}  // namespace pictavel
