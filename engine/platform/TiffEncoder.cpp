#include "TiffEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "BitmapRows.h"
#include "TiffSupport.h"

namespace pictavel::platform {
namespace {

constexpr int kLzwCompressionCode = 5;

// A growable in-memory file for TIFFClientOpen.
struct MemoryFile {
  std::vector<std::uint8_t>* bytes;
  std::uint64_t position = 0;
};

MemoryFile& FileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t ReadBytes(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = FileOf(handle);
  if (size <= 0 || file.position >= file.bytes->size()) return 0;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), file.bytes->size() - file.position);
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
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = file.bytes->size();
  // Offsets are unsigned: a relative move backwards wraps around to its place.
  file.position = base + offset;
  return file.position;
}

int CloseNothing(thandle_t) { return 0; }
toff_t SizeOf(thandle_t handle) { return FileOf(handle).bytes->size(); }
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

using RowConverter = void (*)(const std::uint8_t* in, std::uint8_t* out, int pixels);

void CopyGrayRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { std::memcpy(out, in, pixels); }
void CopyCmykRow(const std::uint8_t* in, std::uint8_t* out, int pixels) {
  std::memcpy(out, in, static_cast<std::size_t>(pixels) * 4);
}
void ToRgbRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToPremultipliedRgb(in, out, pixels, false); }
void ToRgbaRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToPremultipliedRgb(in, out, pixels, true); }

// Every row goes through a buffer: libtiff may change the rows it is given
// while encoding, and the bitmap is the caller's.
RowConverter LayoutFor(const PageBitmap& image, TiffPageLayout& layout) {
  switch (image.model) {
    case ColorSpaceModel::Gray:
      layout.samplesPerPixel = 1;
      layout.photometric = PHOTOMETRIC_MINISBLACK;
      return CopyGrayRow;
    case ColorSpaceModel::CMYK:
      layout.samplesPerPixel = 4;
      layout.photometric = PHOTOMETRIC_SEPARATED;
      return CopyCmykRow;
    case ColorSpaceModel::RGB:
      break;
  }
  layout.photometric = PHOTOMETRIC_RGB;
  // Pages are drawn on an opaque background, so an alpha channel would
  // usually only cost space.
  if (IsOpaque(image)) {
    layout.samplesPerPixel = 3;
    return ToRgbRow;
  }
  layout.samplesPerPixel = 4;
  layout.extraSample = EXTRASAMPLE_ASSOCALPHA;
  return ToRgbaRow;
}

bool WriteImage(TIFF* tiff, const PageBitmap& image, const TiffPageLayout& layout, RowConverter convert) {
  SetPageTags(tiff, layout);
  if (layout.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  SetStripRows(tiff, layout);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) *
                                static_cast<std::size_t>(layout.samplesPerPixel));
  for (int r = 0; r < image.height; ++r) {
    convert(BitmapRow(image, r), row.data(), image.width);
    if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(r), 0) != 1) return false;
  }
  return TIFFWriteDirectory(tiff) == 1;
}

}  // namespace

bool EncodeTIFFImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  TiffPageLayout layout;
  layout.width = image.width;
  layout.height = image.height;
  layout.compression = properties.tiffCompression == kLzwCompressionCode ? COMPRESSION_LZW : COMPRESSION_NONE;
  layout.resolution = GivenResolution(properties);
  const RowConverter convert = LayoutFor(image, layout);

  TiffErrors errors;
  MemoryFile file{&out};
  bool written = false;
  {
    TiffOpenOptionsPtr options = SilentTiffOptions(&errors);
    if (!options) return false;
    TiffHandle tiff(TIFFClientOpenExt("page.tiff", "w", &file, ReadBytes, WriteBytes, SeekTo, CloseNothing, SizeOf,
                                      MapNothing, UnmapNothing, options.get()));
    if (!tiff) return false;
    written = WriteImage(tiff.get(), image, layout, convert);
  }  // closing may still write and fail
  if (!written || errors.failed) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace pictavel::platform
