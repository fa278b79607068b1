/*
 * Stops pages from one background thread that wakes about every 50 ms, asks whether the run is
 * cancelled and compares each page's age with the budget. Pages join the watched set on
 * construction and leave it on destruction. One mutex guards that set, the reasons and the
 * attached drawings; the stop flag is atomic, so it is read without the lock. The watch must
 * outlive its pages, whose destructors still lock it.
 */
#include "convert/PageWatch.h"

#include <cstdio>

#include "pictavel/PdfDocument.h"

namespace pictavel {

namespace {
// How soon a cancel or an exhausted budget reaches a page.
constexpr auto kTick = std::chrono::milliseconds(50);
}  // namespace

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

WatchedPage::WatchedPage(PageWatch* watch) : watch_(watch), start_(std::chrono::steady_clock::now()) {
  if (!watch_) return;
  std::lock_guard lock(watch_->mutex_);
  watch_->pages_.insert(this);
}

WatchedPage::~WatchedPage() {
  if (!watch_) return;
  std::lock_guard lock(watch_->mutex_);
  watch_->pages_.erase(this);
}

void WatchedPage::Attach(platform::DrawControl& control) {
  if (!watch_) return;
  std::lock_guard lock(watch_->mutex_);
  drawing_ = &control;
  if (Stopped()) control.Abort();
}

// Stop aborts a drawing under the same lock, so once this returns no abort can still reach the
// control.
void WatchedPage::Detach() {
  if (!watch_) return;
  std::lock_guard lock(watch_->mutex_);
  drawing_ = nullptr;
}

std::string WatchedPage::Reason() const {
  if (!watch_) return {};
  std::lock_guard lock(watch_->mutex_);
  return reason_;
}

void WatchedPage::Stop(std::string reason) {
  reason_ = std::move(reason);
  stopped_.store(true, std::memory_order_release);
  if (drawing_) drawing_->Abort();
}

// The thread starts in the last initializer, when everything Run reads is already built.
PageWatch::PageWatch(std::function<bool()> cancelled, double secondsPerPage)
    : cancelled_(std::move(cancelled)), budget_(secondsPerPage), thread_([this] { Run(); }) {}

PageWatch::~PageWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PageWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kTick, [this] { return stopping_; });
    if (stopping_ || pages_.empty()) continue;
    // Asked without the lock: the answer may take the caller's own locks.
    lock.unlock();
    const bool cancelled = cancelled_ && cancelled_();
    // Pages may have come or gone while unlocked, so the set is walked only after relocking.
    lock.lock();
    const auto now = std::chrono::steady_clock::now();
    for (WatchedPage* page : pages_) {
      if (page->Stopped()) continue;
      if (cancelled) {
        page->Stop("cancelled");
      } else if (now - page->start_ > budget_) {
        page->Stop("the page took longer than " + SecondsText(budget_.count()));
      }
    }
  }
}

}  // namespace pictavel
