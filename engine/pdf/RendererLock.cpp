#include "pdf/RendererLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pictavel::platform {
namespace {

// A few microseconds: longer than the renderer holds a lock for, short
// enough that a holder that lost its processor costs little spinning.
constexpr int kSpins = 200;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

long Futex(std::atomic<int>& word, int op, int value) {
  return syscall(SYS_futex, reinterpret_cast<int*>(&word), op | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr, 0);
}

}  // namespace

void RendererLock::LockContended() {
  for (int spin = 0; spin < kSpins; ++spin) {
    CpuRelax();
    int expected = state_.load(std::memory_order_relaxed);
    if (expected == kFree &&
        state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
  }
  // Sleeping from here on; whoever takes the lock now takes it as one that
  // may have sleepers, so that its unlock wakes the next.
  while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
    Futex(state_, FUTEX_WAIT, kHeldWithSleepers);
  }
}

void RendererLock::WakeOne() { Futex(state_, FUTEX_WAKE, 1); }

}  // namespace pictavel::platform
