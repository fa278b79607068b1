// A fixed set of threads that run queued tasks, at most `size` at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pictavel {

class WorkerPool {
 public:
  explicit WorkerPool(int size);
  ~WorkerPool();  // waits for every queued task
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Add(std::function<void()> task);
  void WaitUntilAllFinished();
  // Blocks while `limit` or more tasks wait to start, so that whoever hands
  // out work stays only a little ahead of the workers.
  void WaitForRoom(std::size_t limit);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::condition_variable room_;
  std::deque<std::function<void()>> tasks_;
  int running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pictavel
