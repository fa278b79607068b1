#include "Interrupt.h"

#include <atomic>
#include <pthread.h>

#include <csignal>
#include <cstdio>

namespace pictavel::cli {
namespace {

// The first stop signal, 0 before one came. Written from the signal
// handler, read by the engine's worker threads.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal is kept from a signal handler");

extern "C" void OnInterrupt(int signal) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void InstallStopSignalHandler(void (*handler)(int), int flags) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
  }
}

void InstallInterruptHandler() {
  // No SA_RESTART: a password prompt blocked in read() must wake up and
  // give the terminal its echo back. SA_RESETHAND lets a second signal end
  // the program.
  InstallStopSignalHandler(OnInterrupt, SA_RESETHAND);
}

bool InterruptRequested() { return gStopSignal.load() != 0; }

int EndLikeTheStopSignal(int status) {
  const int signal = gStopSignal.load();
  if (signal == 0) return status;
  std::fflush(nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  std::raise(signal);
  return 128 + signal;  // the signal's default action is to end the program; this is not reached
}

}  // namespace pictavel::cli
