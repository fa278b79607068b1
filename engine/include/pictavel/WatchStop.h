// How a running watch is stopped. The first request ends the batch after the
// document being converted, so nothing more is taken from the source; that
// document is cancelled too when a second request comes, or when it is still
// being converted a few seconds after the first, so a stop never waits long.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pictavel {

class WatchStop {
 public:
  static constexpr std::chrono::milliseconds kDefaultGrace{5000};

  explicit WatchStop(std::chrono::milliseconds grace = kDefaultGrace) : grace_(grace) {}

  // Any thread, and signal handlers: only lock-free atomics and the
  // monotonic clock are used.
  void Request() noexcept;
  int Requests() const noexcept { return requests_.load(); }
  bool Requested() const noexcept { return requests_.load() > 0; }
  // The document being converted is to be abandoned now.
  bool CancelRequested() const noexcept;

 private:
  static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
  const std::chrono::milliseconds grace_;
  std::atomic<int> requests_{0};
  std::atomic<std::int64_t> firstRequestAt_{0};  // monotonic nanoseconds
};

}  // namespace pictavel
