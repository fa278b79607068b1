/*
 * Runs queued tasks in the order they were added, each outside the pool's lock. Three conditions
 * share that lock: one wakes workers, one reports a free place in the queue, one reports that
 * nothing is queued or running.
 */
#include "convert/WorkerPool.h"

namespace pictavel {

WorkerPool::WorkerPool(int size) {
  threads_.reserve(size);
  for (int i = 0; i < size; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  WaitUntilAllFinished();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::Add(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::WaitUntilAllFinished() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

// `limit` must be at least 1: a queue is never shorter than 0, so 0 would wait forever.
void WorkerPool::WaitForRoom(std::size_t limit) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this, limit] { return tasks_.size() < limit; });
}

void WorkerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopping and nothing left
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    room_.notify_all();
    lock.unlock();
    task();
    // Frees what the task captured while it still counts as running, so WaitUntilAllFinished
    // returns only after those objects are gone.
    task = nullptr;
    lock.lock();
    --running_;
    if (tasks_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace pictavel
