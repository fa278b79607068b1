#include "SgiEncoder.h"

#include <cstddef>
#include <cstdint>

#include "BitmapRows.h"
#include "ByteSink.h"
#include "PageRows.h"
#include "RunLength.h"

namespace pictavel::platform {
namespace {

constexpr int kLargestSide = 65535;
constexpr unsigned kMagic = 474;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kLongestPacket = 127;
constexpr std::size_t kShortestRun = 3;

enum Storage : unsigned { kVerbatim = 0, kRunLength = 1 };

struct SgiLayout {
  std::size_t width;
  std::size_t height;
  int channels;
  std::uint64_t verbatimSize;  // the whole file stored verbatim
};

void WriteHeader(ByteSink& sink, const SgiLayout& layout, Storage storage) {
  sink.U16BE(kMagic);
  sink.U8(storage);
  sink.U8(1);                                 // bytes per channel
  sink.U16BE(layout.channels == 1 ? 2 : 3);   // dimension: one plane, or several
  sink.U16BE(static_cast<unsigned>(layout.width));
  sink.U16BE(static_cast<unsigned>(layout.height));
  sink.U16BE(static_cast<unsigned>(layout.channels));
  sink.U32BE(0);     // smallest pixel value
  sink.U32BE(255);   // largest pixel value
  sink.Zeros(4);     // unused
  sink.Zeros(80);    // no image name
  sink.U32BE(0);     // normal pixels, no colour map
  sink.Zeros(404);   // unused
}

// One channel of an interleaved row.
void TakeChannel(const std::uint8_t* row, int channels, int channel, std::size_t width, std::uint8_t* plane) {
  for (std::size_t x = 0; x < width; ++x) plane[x] = row[x * channels + channel];
}

void AppendRunLengthRow(const std::uint8_t* plane, std::size_t width, ByteSink& sink) {
  SplitRuns<1>(plane, width, kLongestPacket, kShortestRun, [&](bool isRun, const std::uint8_t* first, std::size_t n) {
    if (isRun) {
      sink.U8(static_cast<unsigned>(n));
      sink.U8(*first);
    } else {
      sink.U8(0x80u | static_cast<unsigned>(n));
      sink.Bytes(first, n);
    }
  });
  sink.U8(0);  // end of row
}

// Rows run from the bottom up. Each (row, channel) is found through the
// offset table, so the page is read once, row by row, and every channel of a
// row is packed in turn. Gives up (false) as soon as the packed file grows
// past the verbatim one, or past what 32-bit offsets reach.
bool WriteRunLength(const SgiLayout& layout, PageRows& rows, std::vector<std::uint8_t>& out) {
  const std::size_t tableEntries = layout.height * layout.channels;
  ByteSink sink(out);
  WriteHeader(sink, layout, kRunLength);
  const std::size_t startTable = sink.Size();
  const std::size_t lengthTable = startTable + 4 * tableEntries;
  sink.Zeros(8 * tableEntries);
  const std::uint64_t limit = layout.verbatimSize < UINT32_MAX ? layout.verbatimSize : UINT32_MAX;
  std::vector<std::uint8_t> plane(layout.width);
  for (std::size_t y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = rows.Row(static_cast<int>(layout.height - 1 - y));
    for (int c = 0; c < layout.channels; ++c) {
      TakeChannel(row, layout.channels, c, layout.width, plane.data());
      const std::size_t start = sink.Size();
      AppendRunLengthRow(plane.data(), layout.width, sink);
      if (sink.Size() > limit) return false;
      const std::size_t entry = 4 * (y + c * layout.height);
      sink.PatchU32BE(startTable + entry, static_cast<std::uint32_t>(start));
      sink.PatchU32BE(lengthTable + entry, static_cast<std::uint32_t>(sink.Size() - start));
    }
  }
  return true;
}

// Channel planes one after the other, each from the bottom row up.
void WriteVerbatim(const SgiLayout& layout, PageRows& rows, std::vector<std::uint8_t>& out) {
  ByteSink sink(out);
  WriteHeader(sink, layout, kVerbatim);
  out.resize(layout.verbatimSize);
  for (std::size_t y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = rows.Row(static_cast<int>(layout.height - 1 - y));
    for (int c = 0; c < layout.channels; ++c) {
      std::uint8_t* plane = out.data() + kHeaderSize + (c * layout.height + y) * layout.width;
      TakeChannel(row, layout.channels, c, layout.width, plane);
    }
  }
}

bool WriteSgi(const PageBitmap& image, std::vector<std::uint8_t>& out) {
  PageRows rows(image, NeedsAlphaChannel(image) ? AlphaRows::Straight : AlphaRows::Drop, ColourRows::GrayOrRgb);
  SgiLayout layout{static_cast<std::size_t>(image.width), static_cast<std::size_t>(image.height), rows.Channels(), 0};
  layout.verbatimSize = kHeaderSize + static_cast<std::uint64_t>(layout.width) * layout.height * layout.channels;
  if (WriteRunLength(layout, rows, out)) return true;
  out.clear();
  WriteVerbatim(layout, rows, out);
  return true;
}

}  // namespace

bool EncodeSGIImage(const PageBitmap& image, const ImageProperties&, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image) || image.width > kLargestSide || image.height > kLargestSide) return false;
  return WriteGuarded(out, [&] { return WriteSgi(image, out); });
}

}  // namespace pictavel::platform
