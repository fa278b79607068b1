// Memory for page bitmaps and bands. A page bitmap is larger than the
// largest block malloc keeps for reuse, so every page would be mapped and
// faulted in afresh; buffers given back here are kept for the next page of
// the run instead, and freed when no conversion of the process runs (or at
// exit, when the program asks to keep them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pictavel {

// A buffer of at least the bytes asked for, given back on destruction.
class PageMemory {
 public:
  // Null data() when the memory could not be had.
  explicit PageMemory(std::size_t bytes);
  ~PageMemory();
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;

  std::uint8_t* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// Held while a conversion draws pages: when the last one ends, the buffers
// kept for its pages are freed, unless the program keeps them
// (KeepPageMemoryBetweenConversions).
class PageMemoryUse {
 public:
  PageMemoryUse();
  ~PageMemoryUse();
  PageMemoryUse(const PageMemoryUse&) = delete;
  PageMemoryUse& operator=(const PageMemoryUse&) = delete;
};

}  // namespace pictavel
