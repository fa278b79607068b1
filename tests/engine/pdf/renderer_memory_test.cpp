// The renderer's allocations: large blocks are kept apart from malloc's
// heap and reused, a block moving between the two keeps its bytes, and the
// page's memory limit counts large blocks like any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "pdf/LargeBlocks.h"
#include "pdf/MupdfContext.h"

namespace large_blocks = pictavel::platform::large_blocks;
using pictavel::platform::RendererMemoryScope;
using pictavel::platform::ThreadContext;

namespace {

constexpr std::size_t kLarge = std::size_t{6} << 20;

void Fill(void* p, std::size_t n) {
  auto* bytes = static_cast<std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
}

bool Holds(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(i * 7 + 3)) return false;
  }
  return true;
}

}  // namespace

TEST(RendererMemory, AFreedLargeBlockServesTheNextOfItsSize) {
  if (!large_blocks::Wanted(kLarge)) GTEST_SKIP() << "large blocks come from malloc in this build";
  large_blocks::ReleaseKept();  // none left over from other tests
  void* first = large_blocks::Allocate(kLarge);
  ASSERT_NE(first, nullptr);
  EXPECT_GE(large_blocks::Capacity(first), kLarge);
  large_blocks::Free(first);
  EXPECT_EQ(large_blocks::Capacity(first), 0u) << "a freed block is no longer live";
  void* second = large_blocks::Allocate(kLarge - 4096);
  EXPECT_EQ(second, first);
  // A block far smaller than the kept one gets a mapping of its own.
  void* small = large_blocks::Allocate(kLarge / 3);
  EXPECT_NE(small, first);
  large_blocks::Free(small);
  large_blocks::Free(second);
  large_blocks::ReleaseKept();

  void* fromMalloc = std::malloc(64);
  EXPECT_EQ(large_blocks::Capacity(fromMalloc), 0u);
  std::free(fromMalloc);
}

TEST(RendererMemory, ReallocationKeepsTheBytesBetweenHeapAndLargeBlocks) {
  fz_context* ctx = ThreadContext();
  // Small, then large (to the pool), larger (within the pool), then small
  // again (back to malloc): every move keeps what fits.
  void* p = fz_malloc(ctx, 1000);
  Fill(p, 1000);
  p = fz_realloc(ctx, p, kLarge);
  EXPECT_TRUE(Holds(p, 1000));
  Fill(p, kLarge);
  p = fz_realloc(ctx, p, 2 * kLarge);
  EXPECT_TRUE(Holds(p, kLarge));
  p = fz_realloc(ctx, p, 500);
  EXPECT_TRUE(Holds(p, 500));
  fz_free(ctx, p);
}

TEST(RendererMemory, TheMemoryLimitCountsLargeBlocks) {
  fz_context* ctx = ThreadContext();
  int abort = 0;
  {
    RendererMemoryScope scope(kLarge + (std::size_t{1} << 20), &abort);
    void* first = fz_malloc_no_throw(ctx, kLarge);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(scope.OverBudget());
    void* second = fz_malloc_no_throw(ctx, kLarge);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(scope.OverBudget());
    EXPECT_EQ(abort, 1);
    fz_free(ctx, first);
  }
  // Freed within the scope, the block left the count: a new scope of the
  // same limit takes it again.
  RendererMemoryScope again(kLarge + (std::size_t{1} << 20), nullptr);
  void* p = fz_malloc_no_throw(ctx, kLarge);
  EXPECT_NE(p, nullptr);
  fz_free(ctx, p);
  EXPECT_FALSE(again.OverBudget());
}
