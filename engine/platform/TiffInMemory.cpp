/*
 * Lets libtiff write a file into a vector instead of onto disk. Libtiff calls the functions here
 * for each read, write, seek and size query, and they share one position and one buffer. The
 * caller's callback writes the page through the open handle; success is judged only after the
 * handle has closed.
 */
#include "TiffInMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "TiffSupport.h"

namespace pictavel::platform {
namespace {

// Borrows the caller's vector. The position may lie past its end: seeking there does not grow it,
// but the next write does.
struct MemoryFile {
  std::vector<std::uint8_t>* bytes;
  std::uint64_t position = 0;
};

MemoryFile& FileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t ReadBytes(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = FileOf(handle);
  if (size <= 0 || file.position >= file.bytes->size()) return 0;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(size), file.bytes->size() - file.position);
  std::memcpy(buffer, file.bytes->data() + file.position, count);
  file.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteBytes(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = FileOf(handle);
  if (size <= 0) return 0;
  const std::uint64_t end = file.position + static_cast<std::uint64_t>(size);
  try {
    if (end > file.bytes->size()) file.bytes->resize(end);  // a gap left by a seek reads as zeros
  } catch (...) {
    return 0;  // libtiff reports the short write
  }
  std::memcpy(file.bytes->data() + file.position, buffer, static_cast<std::size_t>(size));
  file.position = end;
  return size;
}

toff_t SeekTo(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = FileOf(handle);
  // SEEK_SET keeps base 0. From position 100, a move of -4 arrives as 2^64 - 4, and the sum wraps
  // to 96.
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = file.bytes->size();
  // Offsets are unsigned: a relative move backwards wraps around to its place.
  file.position = base + offset;
  return file.position;
}

// The vector belongs to the caller and outlives the handle, so there is nothing to release.
int CloseNothing(thandle_t) { return 0; }
toff_t SizeOf(thandle_t handle) { return FileOf(handle).bytes->size(); }
// Returning 0 says mapping is unavailable, so libtiff uses the read callback instead.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

}  // namespace

bool WriteTiffInMemory(std::vector<std::uint8_t>& out, const std::function<bool(TIFF*)>& write) {
  out.clear();
  // Declared outside the block below because closing the handle can still report errors into it
  // and write to the file.
  TiffErrors errors;
  MemoryFile file{&out};
  bool written = false;
  {
    TiffOpenOptionsPtr options = SilentTiffOptions(&errors);
    if (!options) return false;
    TiffHandle tiff(TIFFClientOpenExt("page.tiff", "w", &file, ReadBytes, WriteBytes, SeekTo, CloseNothing, SizeOf,
                                      MapNothing, UnmapNothing, options.get()));
    if (!tiff) return false;
    written = write(tiff.get());
  }  // closing may still write and fail
  // Tests both results, as the callback may succeed and the final writes on closing still fail; a
  // partial file is then discarded.
  if (!written || errors.failed) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace pictavel::platform
