// Page buffers given back during a conversion are handed out again, so a
// run's pages reuse the memory of the pages before them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "convert/PageMemory.h"

namespace {

using pictavel::PageMemory;
using pictavel::PageMemoryUse;

TEST(PageMemory, PagesOfARunReuseTheBufferGivenBack) {
  const PageMemoryUse run;
  const std::uint8_t* first = nullptr;
  {
    const PageMemory page(3 << 20);
    ASSERT_TRUE(page);
    std::memset(page.data(), 7, 3 << 20);  // the whole buffer is usable
    first = page.data();
  }
  {
    const PageMemory smaller(1 << 20);
    EXPECT_EQ(smaller.data(), first);
  }
  // Two pages drawn at once never share a buffer.
  const PageMemory a(1 << 20);
  const PageMemory b(1 << 20);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.data(), b.data());
  EXPECT_TRUE(a.data() == first || b.data() == first);
}

}  // namespace
