#include "convert/PageMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "pdf/LargeBlocks.h"
#include "pictavel/ConvertPDFToImages.h"

namespace pictavel {
namespace {

// The largest buffer kept from one conversion to the next when the program
// asks; a letter page at 600 dpi takes 135 MB in A R G B.
constexpr std::size_t kLargestKeptBetweenConversions = std::size_t{256} << 20;

struct Block {
  std::uint8_t* data;
  std::size_t capacity;
};

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer guards the ends of malloc's blocks, not of
// mappings: a writer reading past a page's last row must still be caught.
std::uint8_t* Map(std::size_t bytes) { return static_cast<std::uint8_t*>(std::malloc(bytes)); }
void Unmap(const Block& block) { std::free(block.data); }
#else
// Mapped apart from malloc's heap: a page's buffer, kept from page to page,
// then leaves no hole there for the renderer's own allocations to spread
// into, and goes back to the system whole when freed.
std::uint8_t* Map(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(memory);
}
void Unmap(const Block& block) {
  if (block.data != nullptr) ::munmap(block.data, block.capacity);
}
#endif

void FreeAll(std::vector<Block>& blocks) {
  for (const Block& block : blocks) Unmap(block);
  blocks.clear();
}

// The buffers given back, at most as many as pages were drawn at once.
struct KeptBlocks {
  ~KeptBlocks() { FreeAll(free); }
  std::mutex mutex;
  std::vector<Block> free;
  int uses = 0;
  bool keep = false;
};

KeptBlocks& Kept() {
  static KeptBlocks kept;
  return kept;
}

}  // namespace

PageMemory::PageMemory(std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  KeptBlocks& kept = Kept();
  Block spare{nullptr, 0};
  {
    std::lock_guard lock(kept.mutex);
    // The smallest that fits; failing that, the largest, which is too small
    // and is freed so that two buffers of the page's size never exist.
    auto chosen = kept.free.end();
    for (auto it = kept.free.begin(); it != kept.free.end(); ++it) {
      if (it->capacity >= bytes && (chosen == kept.free.end() || it->capacity < chosen->capacity)) chosen = it;
    }
    if (chosen == kept.free.end()) {
      chosen = std::max_element(kept.free.begin(), kept.free.end(),
                                [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
    }
    if (chosen != kept.free.end()) {
      spare = *chosen;
      kept.free.erase(chosen);
    }
  }
  if (spare.capacity >= bytes) {
    data_ = spare.data;
    capacity_ = spare.capacity;
    return;
  }
  Unmap(spare);
  data_ = Map(bytes);
  capacity_ = data_ != nullptr ? bytes : 0;
}

PageMemory::~PageMemory() {
  if (data_ == nullptr) return;
  KeptBlocks& kept = Kept();
  std::lock_guard lock(kept.mutex);
  if (kept.uses == 0 && !kept.keep) {
    Unmap({data_, capacity_});
    return;
  }
  kept.free.push_back({data_, capacity_});
}

PageMemoryUse::PageMemoryUse() {
  KeptBlocks& kept = Kept();
  std::lock_guard lock(kept.mutex);
  ++kept.uses;
}

PageMemoryUse::~PageMemoryUse() {
  KeptBlocks& kept = Kept();
  std::vector<Block> released;
  bool releaseRendererBlocks = false;
  {
    std::lock_guard lock(kept.mutex);
    if (--kept.uses == 0) {
      releaseRendererBlocks = !kept.keep;
      // A program that keeps its page memory may run for days (a watched
      // folder); one huge page must not hold its memory all that time, and
      // faulting it in again costs little beside drawing it.
      const auto dropped = std::partition(kept.free.begin(), kept.free.end(), [&kept](const Block& block) {
        return kept.keep && block.capacity <= kLargestKeptBetweenConversions;
      });
      released.assign(dropped, kept.free.end());
      kept.free.erase(dropped, kept.free.end());
    }
  }
  FreeAll(released);
  // The renderer's own page-sized blocks go with ours: a window left open
  // must not hold the memory of its last conversion.
  if (releaseRendererBlocks) platform::large_blocks::ReleaseKept();
}

void KeepPageMemoryBetweenConversions() {
  KeptBlocks& kept = Kept();
  std::lock_guard lock(kept.mutex);
  kept.keep = true;
}

}  // namespace pictavel
