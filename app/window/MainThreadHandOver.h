// Hands work from a worker thread to the main thread. A worker either waits
// for the work to be done or only posts it; every wait ends early once the
// hand-over is shut down, so that no worker stays blocked while the window
// goes away.
#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace pictavel {

class MainThreadHandOver {
 public:
  // Work runs in the thread of `context` and is dropped if `context` is
  // destroyed before it runs.
  explicit MainThreadHandOver(QObject* context);

  // Runs `work` on the main thread and waits for it. On the main thread it
  // runs at once. False when the hand-over was shut down (the work may then
  // not have run).
  bool RunAndWait(std::function<void()> work);
  // Queues `work` on the main thread without waiting.
  void Post(std::function<void()> work);

  // Waits until `done` answers true; `done` is evaluated under the hand-over's
  // lock, and Notify (or any finished work) re-evaluates it. False when the
  // hand-over was shut down first.
  bool WaitUntil(const std::function<bool()>& done);
  // Changes shared state under the hand-over's lock and wakes the waiters.
  void Notify(const std::function<void()>& change = {});

  // Releases every waiter; later waits return false at once.
  void Shutdown();
  bool IsShutDown() const;

 private:
  bool OnContextThread() const;

  QPointer<QObject> context_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool shutDown_ = false;
};

}  // namespace pictavel
