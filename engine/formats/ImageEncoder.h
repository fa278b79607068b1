// Encoding a whole page bitmap for an image type: the bitmap goes in, the
// encoded file's bytes come out.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "pictavel/ImageFormats.h"
#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// What the caller tells the encoder; an absent entry is not given.
struct ImageProperties {
  bool hasAlpha = false;                  // keep the alpha channel
  std::optional<float> dpiWidth;          // resolution to record
  std::optional<float> dpiHeight;
  std::optional<int> tiffCompression;     // TIFF compression code (5 = LZW)
  std::optional<float> lossyCompressionQuality;  // 0.0 .. 1.0
  // PNG: spend several times as long compressing, for smaller files.
  bool smallerFiles = false;
  // Set when the page must stop (cancel, time): encoders that take long look
  // at it between blocks of rows or tiles and fail.
  const std::atomic<bool>* stop = nullptr;
  // The memory an encoder may work in beside the page's bitmap; the
  // encoders whose needs grow with the page (JPEG 2000, GIF) work in pieces
  // that fit. 0: no limit given.
  std::uint64_t workingMemory = 0;
};

inline bool StopRequested(const ImageProperties& properties) {
  return properties.stop != nullptr && properties.stop->load(std::memory_order_relaxed);
}

// True when an encoder stands behind the type.
bool HasImageEncoder(ImageType type);

// True when the type's encoder takes a PageBitmap with packedRgb set.
bool AcceptsPackedRgb(ImageType type);

// Encodes one image into `out` (replacing its content). False when the type
// has no encoder or encoding failed; `out` is then unspecified.
bool EncodeImageToBuffer(ImageType type, const PageBitmap& image, const ImageProperties& properties,
                         std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
