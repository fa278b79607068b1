/*
 * Passes callables to the context object's thread as queued calls and blocks callers on one mutex
 * and condition variable shared by all waits. RunAndWait queues the work, whose finished flag is
 * set through Notify and read by WaitUntil. Shutdown sets its own flag the same way, which ends
 * the waits.
 */
#include "window/MainThreadHandOver.h"

#include <QThread>

#include <memory>

namespace pictavel {

MainThreadHandOver::MainThreadHandOver(QObject* context) : context_(context) {}

bool MainThreadHandOver::OnContextThread() const {
  return context_ != nullptr && QThread::currentThread() == context_->thread();
}

bool MainThreadHandOver::RunAndWait(std::function<void()> work) {
  if (IsShutDown()) return false;
  if (OnContextThread()) {
    work();
    return true;
  }
  auto finished = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      context_,
      [this, work = std::move(work), finished] {
        work();
        Notify([&] { *finished = true; });
      },
      Qt::QueuedConnection);
  return WaitUntil([&] { return *finished; });
}

void MainThreadHandOver::Post(std::function<void()> work) {
  if (IsShutDown() || context_ == nullptr) return;
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

bool MainThreadHandOver::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return shutDown_ || done(); });
  // A condition that is already met still counts as success after a shutdown.
  return !shutDown_ || done();
}

void MainThreadHandOver::Notify(const std::function<void()>& change) {
  {
    std::lock_guard lock(mutex_);
    // Runs with the mutex held, so a change must not call back into this object.
    if (change) change();
  }
  changed_.notify_all();
}

void MainThreadHandOver::Shutdown() {
  Notify([this] { shutDown_ = true; });
}

bool MainThreadHandOver::IsShutDown() const {
  std::lock_guard lock(mutex_);
  return shutDown_;
}

}  // namespace pictavel
