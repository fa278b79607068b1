/*
 * Keeps one thread that wakes about every 50 ms and aborts the registered drawings on a cancel, or
 * a single one once its own time is up. Watch and Unwatch bracket a drawing and share the map of
 * drawings with that thread under one mutex. The thread notes the reason in the drawing's entry,
 * and Unwatch takes it out with the entry.
 */
#include "PageWatch.h"

#include <cstdio>

#include "platform/PdfDocument.h"

namespace pictavel {

namespace {
// How soon a cancel or an exhausted budget reaches a drawing.
constexpr auto kTick = std::chrono::milliseconds(50);
}  // namespace

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// The thread starts here, so `thread_` has to stay the last member: Run uses the mutex, the map
// and the flag at once.
PageWatch::PageWatch(std::function<bool()> cancelled, double secondsPerPage)
    : cancelled_(std::move(cancelled)), budget_(secondsPerPage), thread_([this] { Run(); }) {}

PageWatch::~PageWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Woken and joined with the mutex free, because Run must take it again to see `stopping_` and
  // leave.
  wake_.notify_all();
  thread_.join();
}

int PageWatch::Watch(platform::DrawControl& control) {
  std::lock_guard lock(mutex_);
  const int key = nextKey_++;
  drawings_.emplace(key, Drawing{&control, std::chrono::steady_clock::now(), {}});
  return key;
}

std::string PageWatch::Unwatch(int key) {
  std::lock_guard lock(mutex_);
  const auto found = drawings_.find(key);
  if (found == drawings_.end()) return {};
  std::string reason = std::move(found->second.stopReason);
  drawings_.erase(found);
  return reason;
}

void PageWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kTick, [this] { return stopping_; });
    if (stopping_ || drawings_.empty()) continue;
    // Asked without the lock: the answer may take the caller's own locks.
    lock.unlock();
    const bool cancelled = cancelled_ && cancelled_();
    lock.lock();
    const auto now = std::chrono::steady_clock::now();
    for (auto& [key, drawing] : drawings_) {
      if (!drawing.stopReason.empty()) continue;
      if (cancelled) {
        drawing.stopReason = "cancelled";
      } else if (now - drawing.start > budget_) {
        drawing.stopReason = "drawing the page took longer than " + SecondsText(budget_.count());
      } else {
        continue;
      }
      // Still under the lock, so Unwatch cannot return, and the drawing's control cannot be
      // dropped by its caller, while Abort runs.
      drawing.control->Abort();
    }
  }
}

}  // namespace pictavel
