#include "MupdfContext.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pictavel::platform {

namespace {

std::mutex gLocks[FZ_LOCK_MAX];

void LockMutex(void*, int lock) { gLocks[lock].lock(); }
void UnlockMutex(void*, int lock) { gLocks[lock].unlock(); }

void Silence(void*, const char*) {}

// Warnings about damaged files are expected and say nothing to the user.
void Quieten(fz_context* ctx) {
  fz_set_warning_callback(ctx, Silence, nullptr);
  fz_set_error_callback(ctx, Silence, nullptr);
}

fz_context* BaseContext() {
  // Made once and never dropped: thread contexts cloned from it may still be
  // released by threads that end during process exit.
  static fz_context* base = [] {
    static fz_locks_context locks{nullptr, LockMutex, UnlockMutex};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    if (!ctx) {
      std::fputs("pictavel: cannot initialise the PDF renderer\n", stderr);
      std::abort();
    }
    Quieten(ctx);
    return ctx;
  }();
  return base;
}

struct ThreadContextHolder {
  fz_context* ctx = nullptr;
  ~ThreadContextHolder() {
    if (ctx) fz_drop_context(ctx);
  }
};

}  // namespace

fz_context* ThreadContext() {
  thread_local ThreadContextHolder holder;
  if (!holder.ctx) {
    holder.ctx = fz_clone_context(BaseContext());
    if (!holder.ctx) {
      std::fputs("pictavel: cannot initialise the PDF renderer\n", stderr);
      std::abort();
    }
    Quieten(holder.ctx);
  }
  return holder.ctx;
}

}  // namespace pictavel::platform
