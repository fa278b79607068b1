#include "convert/PageWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pictavel/ConvertPDFToImages.h"

namespace pictavel {

namespace {

struct WorkerState {
  std::mutex mutex;
  std::condition_variable changed;
  int busy = 0;
  std::int64_t pending = 0;
  // Set by the program (SetPageWorkerCount); 0: the machine decides.
  std::atomic<int> chosenLimit{0};
};

WorkerState& State() {
  static WorkerState state;
  return state;
}

}  // namespace

int PageWorkerLimit() {
  if (const int chosen = State().chosenLimit.load(); chosen > 0) return chosen;
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, processors - 1);
}

void SetPageWorkerCount(int count) {
  WorkerState& state = State();
  state.chosenLimit.store(count > 0 ? count : 0);
  // Slots waiting under the old limit look again.
  state.changed.notify_all();
}

PageWorkerSlot::PageWorkerSlot() {
  WorkerState& state = State();
  std::unique_lock lock(state.mutex);
  // The limit is read again on every wake-up: a caller may change it between
  // two conversions while a slot is still being given back.
  state.changed.wait(lock, [&] { return state.busy < PageWorkerLimit(); });
  ++state.busy;
}

PageWorkerSlot::~PageWorkerSlot() {
  WorkerState& state = State();
  {
    std::lock_guard lock(state.mutex);
    --state.busy;
  }
  state.changed.notify_all();
}

PendingPages::PendingPages(std::int64_t count) : left_(count > 0 ? count : 0) {
  WorkerState& state = State();
  std::lock_guard lock(state.mutex);
  state.pending += left_;
}

PendingPages::~PendingPages() {
  WorkerState& state = State();
  {
    std::lock_guard lock(state.mutex);
    state.pending -= left_;
  }
  state.changed.notify_all();
}

void PendingPages::Started() {
  WorkerState& state = State();
  {
    std::lock_guard lock(state.mutex);
    if (left_ == 0) return;
    --left_;
    --state.pending;
  }
  state.changed.notify_all();
}

void WaitForNoWaitingPage() {
  WorkerState& state = State();
  std::unique_lock lock(state.mutex);
  state.changed.wait(lock, [&] { return state.pending == 0; });
}

}  // namespace pictavel
