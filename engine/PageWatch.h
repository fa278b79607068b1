// Watches the pages being drawn on behalf of one run: stops every drawing
// at once when the run is cancelled, and a drawing that outlasts the time
// budget. Both reach the renderer through the page's DrawControl.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pictavel {

namespace platform {
class DrawControl;
}

class PageWatch {
 public:
  // `cancelled` is asked from the watch's own thread.
  PageWatch(std::function<bool()> cancelled, double secondsPerPage);
  ~PageWatch();
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;

  // Watches one drawing until the returned key is handed back.
  int Watch(platform::DrawControl& control);
  // Ends the watch; why the drawing was stopped, empty when it was not.
  std::string Unwatch(int key);

 private:
  struct Drawing {
    platform::DrawControl* control;
    std::chrono::steady_clock::time_point start;
    std::string stopReason;
  };
  void Run();

  const std::function<bool()> cancelled_;
  const std::chrono::duration<double> budget_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, Drawing> drawings_;
  int nextKey_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// "120 s", "0.5 s": a time budget as the user reads it.
std::string SecondsText(double seconds);

}  // namespace pictavel
