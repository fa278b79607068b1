// The output the image writers write through, below both the writers and
// the files they are published as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pictavel::platform {

// Where an encoded file's bytes go. Mostly appended; some formats come back
// to fill in numbers known only later, or place rows at offsets fixed in
// advance.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual bool Append(const std::uint8_t* data, std::size_t size) = 0;
  // Writes at `offset`, which may lie beyond the end: the gap reads as zeros.
  virtual bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) = 0;
  // Bytes written earlier (libtiff reads back what it links); the count read.
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) = 0;
  virtual std::uint64_t Size() const = 0;
  // Room for bytes that must wait until later ones are written, read back
  // with ReadAt: memory here; a file output gives a file with no name on its
  // own disk instead, so a large page does not wait in memory. Null when
  // none can be made.
  virtual std::unique_ptr<ByteOutput> CreateScratch();
  // The file will be about `size` bytes long: an output in memory makes
  // room once instead of growing.
  virtual void Reserve(std::uint64_t size) { (void)size; }
};

}  // namespace pictavel::platform
