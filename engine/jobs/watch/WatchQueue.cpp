/*
 * Runs the batch on one worker thread, so two never overlap: requests made during a run merge into
 * one further run, and a batch may return a wait after which it runs again. The mutex guards the
 * state that callers and worker share; wake_ rouses the worker, idle_ those waiting for quiet.
 */
#include "pictavel/WatchQueue.h"

namespace pictavel {

WatchQueue::WatchQueue(Batch batch) : batch_(std::move(batch)) {}

WatchQueue::~WatchQueue() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void WatchQueue::Request() {
  std::call_once(started_, [this] { worker_ = std::thread(&WatchQueue::Work, this); });
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
    lookAgainWanted_ = true;
  }
  wake_.notify_all();
}

void WatchQueue::ForgetLookAgain() {
  std::lock_guard lock(mutex_);
  lookAgainAt_.reset();
  // Keeps a batch now running from scheduling another look when it returns; the next Request
  // allows it again.
  lookAgainWanted_ = false;
  if (!running_ && !requested_) idle_.notify_all();
}

bool WatchQueue::IsIdle() const {
  std::lock_guard lock(mutex_);
  return !running_ && !requested_ && !lookAgainAt_;
}

bool WatchQueue::WaitUntilIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return !running_ && !requested_ && !lookAgainAt_; });
}

long WatchQueue::BatchesRun() const {
  std::lock_guard lock(mutex_);
  return batchesRun_;
}

void WatchQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Tested before pending work: ending drops a waiting request, but a running batch finishes
    // first.
    if (ending_) return;
    const bool lookAgainDue = lookAgainAt_ && std::chrono::steady_clock::now() >= *lookAgainAt_;
    if (!requested_ && !lookAgainDue) {
      if (lookAgainAt_) {
        wake_.wait_until(lock, *lookAgainAt_);
      } else {
        wake_.wait(lock);
      }
      continue;
    }
    // Cleared before the batch starts, so a request arriving during it is kept for another run.
    requested_ = false;
    lookAgainAt_.reset();
    running_ = true;
    lock.unlock();
    const std::optional<std::chrono::milliseconds> lookAgain = batch_();
    lock.lock();
    running_ = false;
    ++batchesRun_;
    // A batch already requested will look anyway.
    if (lookAgain && !requested_ && lookAgainWanted_) lookAgainAt_ = std::chrono::steady_clock::now() + *lookAgain;
    if (!requested_ && !lookAgainAt_) idle_.notify_all();
  }
}

}  // namespace pictavel
