// The renderer's locks. MuPDF holds its allocation lock around every
// malloc and free it makes and around every look-up in its store, so with
// more than one page being drawn the workers meet on it constantly, each
// time for well under a microsecond. A plain mutex puts the second worker
// to sleep and wakes it with a system call both ways, which costs more than
// the wait; this lock spins for about as long as such a holder keeps it,
// and only then sleeps.
#pragma once

#include <atomic>

namespace pictavel::platform {

// Each lock on a cache line of its own: workers taking different locks
// would otherwise still pass one line between their processors.
class alignas(64) RendererLock {
 public:
  void Lock() {
    int expected = kFree;
    if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) return;
    LockContended();
  }
  void Unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) WakeOne();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kHeldWithSleepers = 2;

  void LockContended();
  void WakeOne();

  std::atomic<int> state_{kFree};
};

}  // namespace pictavel::platform
