#include "pdf/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace pictavel::platform::large_blocks {

namespace {

// Below this, malloc's heap serves well: such blocks are many and short-lived.
constexpr std::size_t kSmallest = std::size_t{4} << 20;
// Sizes are rounded up to this, so pages of nearly the same size share blocks.
constexpr std::size_t kGranule = std::size_t{64} << 10;
// Freed blocks kept for later, at most; the oldest go back first.
constexpr std::size_t kKeptLimit = std::size_t{256} << 20;
// Mappings start on a page boundary, where malloc's blocks seldom do: the
// test that spares a free() of malloc's the pool's lock.
constexpr std::uintptr_t kPageMask = 4095;

struct Block {
  void* data;
  std::size_t capacity;
};

struct Pool {
  std::mutex mutex;
  std::unordered_map<const void*, std::size_t> live;
  std::vector<Block> kept;  // oldest first
  std::size_t keptBytes = 0;
};

Pool& ThePool() {
  // Never destroyed: threads may still free blocks while the process exits.
  static Pool* pool = new Pool;
  return *pool;
}

void Unmap(const Block& block) { ::munmap(block.data, block.capacity); }

void UnmapAll(const std::vector<Block>& blocks) {
  for (const Block& block : blocks) Unmap(block);
}

void* Map(std::size_t capacity) {
  void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The kept block that serves `capacity` best: the smallest that fits, and
// not over twice the size, which would hold memory the caller never uses.
std::vector<Block>::iterator BestKept(std::vector<Block>& kept, std::size_t capacity) {
  auto best = kept.end();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->capacity < capacity || it->capacity / 2 > capacity) continue;
    if (best == kept.end() || it->capacity < best->capacity) best = it;
  }
  return best;
}

}  // namespace

bool Wanted(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer guards the ends of malloc's blocks, not of
  // mappings: a read past a pixmap's last row must still be caught.
  (void)bytes;
  return false;
#else
  return bytes >= kSmallest;
#endif
}

void* Allocate(std::size_t bytes) {
  const std::size_t capacity = (bytes + kGranule - 1) / kGranule * kGranule;
  Pool& pool = ThePool();
  std::vector<Block> released;
  {
    std::lock_guard lock(pool.mutex);
    if (auto it = BestKept(pool.kept, capacity); it != pool.kept.end()) {
      const Block block = *it;
      pool.kept.erase(it);
      pool.keptBytes -= block.capacity;
      pool.live.emplace(block.data, block.capacity);
      return block.data;
    }
    // None fits: given back before the new mapping, they never raise the
    // peak above what was in use at once.
    released.swap(pool.kept);
    pool.keptBytes = 0;
  }
  UnmapAll(released);
  // Memory the heap holds free (earlier pages', an earlier document's) goes
  // back too before the process grows by a block, when there is as much of
  // it as the block: beside it the peak would be both. Less is left, as
  // giving it back costs more than it saves.
  if (mallinfo2().fordblks >= kSmallest) malloc_trim(0);
  void* p = Map(capacity);
  if (p == nullptr) return nullptr;
  std::lock_guard lock(pool.mutex);
  pool.live.emplace(p, capacity);
  return p;
}

std::size_t Capacity(const void* p) {
  if (p == nullptr || (reinterpret_cast<std::uintptr_t>(p) & kPageMask) != 0) return 0;
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  const auto it = pool.live.find(p);
  return it == pool.live.end() ? 0 : it->second;
}

void Free(void* p) {
  Pool& pool = ThePool();
  std::vector<Block> released;
  {
    std::lock_guard lock(pool.mutex);
    const auto it = pool.live.find(p);
    if (it == pool.live.end()) return;
    pool.kept.push_back({p, it->second});
    pool.keptBytes += it->second;
    pool.live.erase(it);
    while (pool.keptBytes > kKeptLimit) {
      released.push_back(pool.kept.front());
      pool.keptBytes -= pool.kept.front().capacity;
      pool.kept.erase(pool.kept.begin());
    }
  }
  UnmapAll(released);
}

void ReleaseKept() {
  Pool& pool = ThePool();
  std::vector<Block> released;
  {
    std::lock_guard lock(pool.mutex);
    released.swap(pool.kept);
    pool.keptBytes = 0;
  }
  UnmapAll(released);
}

}  // namespace pictavel::platform::large_blocks
