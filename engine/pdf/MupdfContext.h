// MuPDF contexts: one process-wide base context with real locks, and one
// clone of it per thread, made on first use and dropped when the thread ends.
#pragma once

#include <cstddef>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pictavel::platform {

// The calling thread's context. Never null: failing to make one is fatal
// for the process, as nothing in the layer could work without it.
fz_context* ThreadContext();

// Frees the renderer's cached decoded images whose document has been
// closed. The renderer keys them by an image that only the cache still
// holds, but frees them only when a drop of such an image asks it to,
// which closing the document does not do: without this every document
// would leave its decoded images behind until the cache is full (256 MB).
void ReleaseCachedImagesOfClosedDocuments(fz_context* ctx);

// Drops what the renderer keeps between documents (fonts, images and the
// like it may meet again): up to a few hundred megabytes, much of it from
// documents long closed. Pages being drawn keep what they use.
void DropRendererCaches();

// Counts what the renderer allocates on the calling thread while it lives,
// and refuses allocations beyond `limitBytes` (0: no limit). When an
// allocation is refused, `abortFlag` (a cookie's abort field), when given,
// is raised so the renderer stops instead of carrying on without the memory.
class RendererMemoryScope {
 public:
  RendererMemoryScope(std::size_t limitBytes, int* abortFlag);
  ~RendererMemoryScope();
  RendererMemoryScope(const RendererMemoryScope&) = delete;
  RendererMemoryScope& operator=(const RendererMemoryScope&) = delete;

  bool OverBudget() const { return overBudget_; }
  bool OutOfMemory() const { return outOfMemory_; }

 private:
  friend struct MemoryAccounting;
  RendererMemoryScope* previous_;
  std::size_t limit_;
  int* abortFlag_;
  long long live_ = 0;
  bool overBudget_ = false;
  bool outOfMemory_ = false;
};

}  // namespace pictavel::platform
