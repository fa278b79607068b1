#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace pictavel::cli {
namespace {

// Written from the signal handler, read by the engine's worker threads.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

}  // namespace

void InstallStopSignalHandler(void (*handler)(int), int flags) {
  for (const int signal : {SIGINT, SIGTERM}) {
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

bool InterruptRequested() { return gInterrupted.load(); }

}  // namespace pictavel::cli
