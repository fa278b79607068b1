// The page workers of the whole process. Every page of every conversion
// renders inside a PageWorkerSlot, so conversions that run at once on the
// caller's threads share one limit, and with it one page bitmap per worker.
#pragma once

#include <cstdint>

namespace pictavel {

// How many pages may render at once: the count set with SetPageWorkerCount,
// else the processor count less one, at least 1.
int PageWorkerLimit();

// Holds one of the process's page workers for its lifetime; waits for one.
class PageWorkerSlot {
 public:
  PageWorkerSlot();
  ~PageWorkerSlot();
  PageWorkerSlot(const PageWorkerSlot&) = delete;
  PageWorkerSlot& operator=(const PageWorkerSlot&) = delete;
};

// The pages of one run that no worker has started yet; they keep callers of
// WaitForNoWaitingPage waiting. Whatever is left at the end of the run (a
// cancel, a failed page) is given back then.
class PendingPages {
 public:
  explicit PendingPages(std::int64_t count);
  ~PendingPages();
  PendingPages(const PendingPages&) = delete;
  PendingPages& operator=(const PendingPages&) = delete;

  // One page leaves the queue for a worker.
  void Started();

 private:
  std::int64_t left_;
};

}  // namespace pictavel
