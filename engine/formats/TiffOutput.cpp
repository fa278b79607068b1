/*
 * Connects libtiff to a ByteOutput and feeds it one page row by row. The callbacks receive the
 * address of the Position inside TiffOutput as their handle, and reads, writes and seeks all move
 * that one offset. TiffRowSink turns each row of a band into a scanline, passes it to the strip
 * writer or to libtiff's codec, and writes the directory in Finish(). A failure closes the handle,
 * so calls after it fail as well.
 */
#include "formats/TiffOutput.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>

namespace pictavel::platform {
namespace {

using OutputFile = TiffOutput::Position;

OutputFile& FileOf(thandle_t handle) { return *static_cast<OutputFile*>(handle); }

tmsize_t ReadBytes(thandle_t handle, void* buffer, tmsize_t size) {
  OutputFile& file = FileOf(handle);
  if (size <= 0) return 0;
  const std::size_t count = file.output->ReadAt(file.offset, static_cast<std::uint8_t*>(buffer),
                                                static_cast<std::size_t>(size));
  file.offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteBytes(thandle_t handle, void* buffer, tmsize_t size) {
  OutputFile& file = FileOf(handle);
  if (size <= 0) return 0;
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  const std::size_t count = static_cast<std::size_t>(size);
  // Appending is right only at the exact end; elsewhere existing bytes are replaced, as when
  // libtiff goes back to fill in a directory offset. With 100 bytes written, offset 100 appends
  // and offset 4 overwrites.
  const bool written = file.offset == file.output->Size() ? file.output->Append(data, count)
                                                            : file.output->WriteAt(file.offset, data, count);
  if (!written) return 0;  // libtiff reports the short write
  file.offset += count;
  return size;
}

toff_t SeekTo(thandle_t handle, toff_t offset, int whence) {
  OutputFile& file = FileOf(handle);
  // Stays 0 for SEEK_SET, which makes the offset absolute. SEEK_CUR at 100 with -4, passed as 2^64
  // - 4, lands on 96.
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.offset;
  if (whence == SEEK_END) base = file.output->Size();
  // Offsets are unsigned: a relative move backwards wraps around to its place.
  file.offset = base + offset;
  return file.offset;
}

int CloseNothing(thandle_t) { return 0; }
toff_t SizeOf(thandle_t handle) { return FileOf(handle).output->Size(); }
// Returning 0 says that the file cannot be mapped, so libtiff reads through ReadBytes instead.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

}  // namespace

// libtiff keeps the address of position_, so this object must stay where it is while the handle is
// open. position_ is declared before tiff_ and so outlives it, because closing still runs the
// callbacks.
TiffOutput::TiffOutput(ByteOutput& output, bool bigTiff, TiffErrors& errors) : position_{&output} {
  TiffOpenOptionsPtr options = SilentTiffOptions(&errors);
  if (!options) return;
  tiff_.reset(TIFFClientOpenExt("page.tiff", bigTiff ? "w8" : "w", &position_, ReadBytes, WriteBytes, SeekTo,
                                CloseNothing, SizeOf, MapNothing, UnmapNothing, options.get()));
}

bool TiffRowSink::Rows(const PageBitmap& band) {
  TIFF* tiff = tiff_.Handle();
  // The whole band is checked before its first row goes in: with 8 of 10 rows written, a band of 3
  // is refused.
  if (tiff == nullptr || band.width != width_ || next_ + band.height > height_) return Fail();
  for (int r = 0; r < band.height; ++r, ++next_) {
    const std::uint8_t* scanline = Scanline(band, r);
    // Without strips set up (fax), libtiff's own codec takes the rows; it
    // may change them while encoding, so they are never a band's own rows.
    const bool written = strips_ ? strips_->WriteRow(scanline)
                                 : TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(scanline),
                                                     static_cast<std::uint32_t>(next_), 0) == 1;
    if (!written) return Fail();
  }
  return true;
}

bool TiffRowSink::Finish() {
  TIFF* tiff = tiff_.Handle();
  if (tiff == nullptr || next_ != height_ || TIFFWriteDirectory(tiff) != 1) return Fail();
  tiff_.Close();  // closing may still write and fail
  return !errors_.failed;
}

}  // namespace pictavel::platform
