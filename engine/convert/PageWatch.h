// Watches the pages being converted on behalf of one run: stops every page
// at once when the run is cancelled, and a page that outlasts the time
// budget. A page has one deadline for all its drawing, in one piece or in
// bands, and its encoding: a drawing is stopped through its DrawControl,
// an encoder sees the page's stop flag between blocks of rows or tiles.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace pictavel {

namespace platform {
class DrawControl;
}

class PageWatch;

// One page from its start to its end; without a watch it is never stopped.
class WatchedPage {
 public:
  explicit WatchedPage(PageWatch* watch);
  ~WatchedPage();
  WatchedPage(const WatchedPage&) = delete;
  WatchedPage& operator=(const WatchedPage&) = delete;

  // The drawing under way, stopped with the page (at once when the page
  // already is), until detached.
  void Attach(platform::DrawControl& control);
  void Detach();
  bool Stopped() const { return stopped_.load(std::memory_order_acquire); }
  // Set once the page must stop; encoders look at it.
  const std::atomic<bool>& StopFlag() const { return stopped_; }
  // Why the page was stopped, empty when it was not.
  std::string Reason() const;

 private:
  friend class PageWatch;
  void Stop(std::string reason);  // with the watch's lock held

  PageWatch* watch_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> stopped_{false};
  std::string reason_;                        // guarded by the watch's lock
  platform::DrawControl* drawing_ = nullptr;  // guarded by the watch's lock
};

class PageWatch {
 public:
  // `cancelled` is asked from the watch's own thread.
  PageWatch(std::function<bool()> cancelled, double secondsPerPage);
  ~PageWatch();
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;

 private:
  friend class WatchedPage;
  void Run();

  const std::function<bool()> cancelled_;
  const std::chrono::duration<double> budget_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::set<WatchedPage*> pages_;
  bool stopping_ = false;
  std::thread thread_;
};

// "120 s", "0.5 s": a time budget as the user reads it.
std::string SecondsText(double seconds);

}  // namespace pictavel
