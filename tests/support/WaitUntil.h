// Waiting in tests for something that happens on another thread or in
// another process: the condition is looked at again every few milliseconds
// until it holds or the deadline passes, so a test is as fast as the code
// allows and only a real hang costs the whole timeout.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fixtures {

// True as soon as `condition()` holds; false if it still does not at the
// deadline.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True when nothing directly in `folder` was written in the last `age`:
// what a watch that waits for files to settle sees as settled.
inline bool UnchangedFor(const std::filesystem::path& folder, std::chrono::milliseconds age) {
  namespace fs = std::filesystem;
  const auto now = fs::file_time_type::clock::now();
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto written = fs::last_write_time(it->path(), error);
    if (error || now - written < age) return false;
  }
  return !error;
}

}  // namespace fixtures
