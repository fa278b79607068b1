#include "pdf/MupdfContext.h"

#include "pdf/LargeBlocks.h"
#include "pdf/RendererLock.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pictavel::platform {

// The page being drawn on this thread, if any; allocations outside a page
// are not counted.
thread_local RendererMemoryScope* tCurrentScope = nullptr;

struct MemoryAccounting {
  static bool Admit(std::size_t bytes) {
    RendererMemoryScope* scope = tCurrentScope;
    if (!scope || scope->limit_ == 0) return true;
    if (scope->live_ + static_cast<long long>(bytes) <= static_cast<long long>(scope->limit_)) return true;
    Refuse(scope, true);
    return false;
  }
  static void Refuse(RendererMemoryScope* scope, bool budget) {
    (budget ? scope->overBudget_ : scope->outOfMemory_) = true;
    if (scope->abortFlag_) __atomic_store_n(scope->abortFlag_, 1, __ATOMIC_RELAXED);
  }
  // Blocks of the large-block pool report their own size: malloc knows
  // nothing of them.
  static std::size_t UsableSize(void* p) {
    if (p == nullptr) return 0;
    const std::size_t large = large_blocks::Capacity(p);
    return large != 0 ? large : malloc_usable_size(p);
  }
  static void Count(std::size_t bytes, long long sign) {
    if (RendererMemoryScope* scope = tCurrentScope) scope->live_ += sign * static_cast<long long>(bytes);
  }
  static void* Allocate(std::size_t size) {
    return large_blocks::Wanted(size) ? large_blocks::Allocate(size) : std::malloc(size);
  }
  static void Release(void* p, std::size_t largeCapacity) {
    if (largeCapacity != 0) {
      large_blocks::Free(p);
    } else {
      std::free(p);
    }
  }
  static void* Malloc(void*, std::size_t size) {
    if (!Admit(size)) return nullptr;
    void* p = Allocate(size);
    if (!p && tCurrentScope && size) Refuse(tCurrentScope, false);
    Count(UsableSize(p), 1);
    return p;
  }
  static void* Realloc(void*, void* old, std::size_t size) {
    const std::size_t oldLarge = large_blocks::Capacity(old);
    const std::size_t before = oldLarge != 0 ? oldLarge : (old ? malloc_usable_size(old) : 0);
    if (size > before && !Admit(size - before)) return nullptr;
    void* p = nullptr;
    if (oldLarge == 0 && !large_blocks::Wanted(size)) {
      p = std::realloc(old, size);
    } else if (oldLarge >= size && large_blocks::Wanted(size)) {
      p = old;  // still fits, and still large
    } else {
      // Between the pool and malloc, or to a larger block of the pool.
      p = Allocate(size);
      if (p) {
        if (old) std::memcpy(p, old, before < size ? before : size);
        Release(old, oldLarge);
      }
    }
    if (!p && size) {
      if (tCurrentScope) Refuse(tCurrentScope, false);
      return nullptr;
    }
    if (RendererMemoryScope* scope = tCurrentScope) {
      scope->live_ += static_cast<long long>(UsableSize(p)) - static_cast<long long>(before);
    }
    return p;
  }
  static void Free(void*, void* p) {
    if (p == nullptr) return;
    const std::size_t large = large_blocks::Capacity(p);
    Count(large != 0 ? large : malloc_usable_size(p), -1);
    Release(p, large);
  }
};

RendererMemoryScope::RendererMemoryScope(std::size_t limitBytes, int* abortFlag)
    : previous_(tCurrentScope), limit_(limitBytes), abortFlag_(abortFlag) {
  tCurrentScope = this;
}

RendererMemoryScope::~RendererMemoryScope() { tCurrentScope = previous_; }

namespace {

RendererLock gLocks[FZ_LOCK_MAX];

void LockRenderer(void*, int lock) { gLocks[lock].Lock(); }
void UnlockRenderer(void*, int lock) { gLocks[lock].Unlock(); }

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
    static fz_locks_context locks{nullptr, LockRenderer, UnlockRenderer};
    static fz_alloc_context alloc{nullptr, MemoryAccounting::Malloc, MemoryAccounting::Realloc,
                                  MemoryAccounting::Free};
    fz_context* ctx = fz_new_context(&alloc, &locks, FZ_STORE_DEFAULT);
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

void ReleaseCachedImagesOfClosedDocuments(fz_context* ctx) {
  // A one-pixel image, decoded once so that its copy lands in the cache
  // keyed by it: dropping it then leaves it held only by the cache, which
  // makes the cache free every entry in that state, ours and those of
  // closed documents alike. Entries of open documents stay.
  static constexpr unsigned char kOnePixel[] = "P5\n1 1\n255\n\x80";
  fz_buffer* volatile buffer = nullptr;
  fz_image* volatile image = nullptr;
  fz_pixmap* volatile pixels = nullptr;
  fz_try(ctx) {
    buffer = fz_new_buffer_from_copied_data(ctx, kOnePixel, sizeof kOnePixel - 1);
    image = fz_new_image_from_buffer(ctx, buffer);
    pixels = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pixels);
    fz_drop_image(ctx, image);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) {}  // nothing is lost but the memory this would free
}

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

void DropRendererCaches() { fz_empty_store(ThreadContext()); }

}  // namespace pictavel::platform
