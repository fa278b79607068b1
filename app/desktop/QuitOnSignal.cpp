#include "desktop/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pictavel {
namespace {

// The handler's end of the pair; -1 when no object is installed.
std::atomic<int> signalWriteEnd{-1};
// A second signal while the first is still being answered ends the program
// at once, as if nothing had been installed: quitting may be what hangs.
// Atomic, not volatile: the signal may land on any of the program's threads.
std::atomic<int> signalsSeen{0};

extern "C" void HandleQuitSignal(int number) {
  const int savedErrno = errno;
  if (signalsSeen.exchange(1) != 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    ::raise(number);
  } else {
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = signalWriteEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
      // Only the first signal writes, so the empty pair takes the byte.
      [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
  }
  errno = savedErrno;
}

}  // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
  // Lock-free atomics are the only shared data a handler may touch.
  static_assert(std::atomic<int>::is_always_lock_free);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_) != 0) {
    sockets_[0] = sockets_[1] = -1;
    return;
  }
  signalsSeen.store(0);
  signalWriteEnd.store(sockets_[0]);
  notifier_ = new QSocketNotifier(sockets_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignal::ReadSignals);
  struct sigaction action {};
  action.sa_handler = HandleQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
}

QuitOnSignal::~QuitOnSignal() {
  if (notifier_ == nullptr) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  signalWriteEnd.store(-1);
  delete notifier_;
  ::close(sockets_[0]);
  ::close(sockets_[1]);
}

void QuitOnSignal::ReadSignals() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(sockets_[1], &byte, 1) == 1) last = byte;
  if (last == 0) return;
  emit quitRequested(last);
  QCoreApplication::quit();
}

}  // namespace pictavel
