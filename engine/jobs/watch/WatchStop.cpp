#include "pictavel/WatchStop.h"

#include <time.h>

namespace pictavel {
namespace {

// clock_gettime may be called from a signal handler; steady_clock promises
// nothing of the kind.
std::int64_t MonotonicNanoseconds() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void WatchStop::Request() noexcept {
  // The time goes in before the count, so that a reader who sees a request
  // always sees when it came.
  std::int64_t unset = 0;
  firstRequestAt_.compare_exchange_strong(unset, MonotonicNanoseconds());
  requests_.fetch_add(1);
}

bool WatchStop::CancelRequested() const noexcept {
  const int requests = requests_.load();
  if (requests >= 2) return true;
  if (requests == 0) return false;
  const std::int64_t at = firstRequestAt_.load();
  return MonotonicNanoseconds() - at >= std::int64_t(grace_.count()) * 1000000;
}

}  // namespace pictavel
