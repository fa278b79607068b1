#include "formats/SgiEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "formats/io/BitmapRows.h"
#include "formats/io/ByteSink.h"
#include "formats/io/PageRows.h"
#include "formats/io/RunLength.h"
#include "formats/io/StreamedBytes.h"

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

// Decodes one packed row of `width` bytes; false when it does not fit.
bool UnpackRunLengthRow(const std::uint8_t* packed, std::size_t length, std::uint8_t* plane, std::size_t width) {
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < length) {
    const unsigned header = packed[in++];
    const std::size_t n = header & 0x7Fu;
    if (n == 0) return out == width;
    if (out + n > width) return false;
    if (header & 0x80u) {
      if (in + n > length) return false;
      std::memcpy(plane + out, packed + in, n);
      in += n;
    } else {
      if (in >= length) return false;
      std::memset(plane + out, packed[in++], n);
    }
    out += n;
  }
  return false;
}

// Rows are packed as they arrive, from the top, and each (row, channel) is
// found through the offset tables at the front, filled in at the end; so
// the packed rows lie in the file from the top row down, an order readers
// do not depend on. Should the packed file grow past the verbatim one (noise does
// not pack), or past what 32-bit offsets reach, the rows so far are
// unpacked into the verbatim layout, whose every row has its place from the
// start, and the rest follow there: the file is verbatim exactly when the
// whole page packed would be larger.
class SgiSink final : public RowSink {
 public:
  SgiSink(const PageShape& shape, ByteOutput& output)
      : alpha_(shape.model == ColorSpaceModel::RGB && !shape.knownOpaque),
        layout_{static_cast<std::size_t>(shape.width), static_cast<std::size_t>(shape.height),
                shape.model == ColorSpaceModel::Gray ? 1 : (alpha_ ? 4 : 3), 0},
        output_(output), bytes_(output), plane_(layout_.width) {
    layout_.verbatimSize = kHeaderSize + static_cast<std::uint64_t>(layout_.width) * layout_.height * layout_.channels;
    limit_ = layout_.verbatimSize < UINT32_MAX ? layout_.verbatimSize : UINT32_MAX;
    const std::size_t tableEntries = layout_.height * layout_.channels;
    // Packed rows never take less than one run per longest packet and the
    // end byte. Narrow pages pack larger than verbatim whatever they hold,
    // and then the offset tables alone may pass the verbatim file's end,
    // which the switch below could not take back: they start verbatim.
    const std::uint64_t leastPacked =
        kHeaderSize + tableEntries * (8 + 2 * ((layout_.width + kLongestPacket - 1) / kLongestPacket) + 1);
    verbatim_ = leastPacked > limit_;
    if (verbatim_) return;
    starts_.resize(tableEntries);
    lengths_.resize(tableEntries);
    WriteHeader(bytes_.Sink(), layout_, kRunLength);
    bytes_.Sink().Zeros(8 * tableEntries);
    dataStart_ = bytes_.Offset();
  }

  // The header of a file stored verbatim (an RLE one is on its way already).
  bool WriteHeaderIfVerbatim() {
    if (!verbatim_) return true;
    std::vector<std::uint8_t> header;
    ByteSink sink(header);
    WriteHeader(sink, layout_, kVerbatim);
    return output_.WriteAt(0, header.data(), header.size());
  }

  bool Rows(const PageBitmap& band) override {
    if (band.width != static_cast<int>(layout_.width) || static_cast<std::size_t>(next_ + band.height) > layout_.height) {
      return false;
    }
    PageRows rows(band, alpha_ ? AlphaRows::Straight : AlphaRows::Drop, ColourRows::GrayOrRgb);
    for (int y = 0; y < band.height; ++y, ++next_) {
      const std::uint8_t* row = rows.Row(y);
      if (!verbatim_ && !PackRow(row)) return false;
      if (verbatim_ && !PlaceRow(row)) return false;
    }
    return true;
  }

  bool Finish() override {
    if (static_cast<std::size_t>(next_) != layout_.height) return false;
    if (verbatim_) return output_.Size() == layout_.verbatimSize;
    if (!bytes_.Flush()) return false;
    std::vector<std::uint8_t> tables;
    ByteSink sink(tables);
    for (std::uint32_t start : starts_) sink.U32BE(start);
    for (std::uint32_t length : lengths_) sink.U32BE(length);
    return output_.WriteAt(kHeaderSize, tables.data(), tables.size());
  }

 private:
  // The table entry of channel `c` of the row `next_` from the top.
  std::size_t Entry(std::size_t fromTop, int c) const {
    return layout_.height - 1 - fromTop + static_cast<std::size_t>(c) * layout_.height;
  }

  // Packs every channel of the next row; switches to verbatim (and places
  // the row there) when the packed file would grow too large.
  bool PackRow(const std::uint8_t* row) {
    packedRow_.clear();
    ByteSink packed(packedRow_);
    std::uint32_t lengths[4] = {};
    for (int c = 0; c < layout_.channels; ++c) {
      const std::size_t before = packedRow_.size();
      TakeChannel(row, layout_.channels, c, layout_.width, plane_.data());
      AppendRunLengthRow(plane_.data(), layout_.width, packed);
      lengths[c] = static_cast<std::uint32_t>(packedRow_.size() - before);
    }
    if (bytes_.Offset() + packedRow_.size() > limit_) return SwitchToVerbatim() && PlaceRow(row);
    std::uint64_t start = bytes_.Offset();
    for (int c = 0; c < layout_.channels; ++c) {
      starts_[Entry(next_, c)] = static_cast<std::uint32_t>(start);
      lengths_[Entry(next_, c)] = lengths[c];
      start += lengths[c];
    }
    bytes_.Sink().Bytes(packedRow_);
    return bytes_.FlushWhenFull();
  }

  // Puts every channel of the next row where the verbatim layout keeps it.
  bool PlaceRow(const std::uint8_t* row) {
    for (int c = 0; c < layout_.channels; ++c) {
      TakeChannel(row, layout_.channels, c, layout_.width, plane_.data());
      if (!output_.WriteAt(VerbatimOffset(Entry(next_, c)), plane_.data(), layout_.width)) return false;
    }
    return true;
  }

  std::uint64_t VerbatimOffset(std::size_t entry) const {
    return kHeaderSize + static_cast<std::uint64_t>(entry) * layout_.width;
  }

  // The rows packed so far move to scratch space, then come back unpacked
  // to their verbatim places, which overlap where they were.
  bool SwitchToVerbatim() {
    verbatim_ = true;
    if (!bytes_.Flush()) return false;
    const auto scratch = output_.CreateScratch();
    if (!scratch || !AppendAllOf(output_, *scratch, dataStart_)) return false;
    std::vector<std::uint8_t> packed;
    for (std::size_t fromTop = 0; fromTop < static_cast<std::size_t>(next_); ++fromTop) {
      for (int c = 0; c < layout_.channels; ++c) {
        const std::size_t entry = Entry(fromTop, c);
        packed.resize(lengths_[entry]);
        if (scratch->ReadAt(starts_[entry] - dataStart_, packed.data(), packed.size()) != packed.size() ||
            !UnpackRunLengthRow(packed.data(), packed.size(), plane_.data(), layout_.width) ||
            !output_.WriteAt(VerbatimOffset(entry), plane_.data(), layout_.width)) {
          return false;
        }
      }
    }
    return WriteHeaderIfVerbatim();
  }

  bool alpha_;
  SgiLayout layout_;
  ByteOutput& output_;
  StreamedBytes bytes_;
  std::uint64_t limit_ = 0;
  std::uint64_t dataStart_ = 0;
  std::vector<std::uint32_t> starts_;  // by channel, then row from the bottom
  std::vector<std::uint32_t> lengths_;
  std::vector<std::uint8_t> plane_;
  std::vector<std::uint8_t> packedRow_;
  bool verbatim_ = false;
  int next_ = 0;
};

bool FitsSgi(const PageShape& shape) { return shape.width <= kLargestSide && shape.height <= kLargestSide; }

}  // namespace

std::unique_ptr<RowSink> CreateSGIRowSink(const PageShape& shape, const ImageProperties&, ByteOutput& output) {
  if (!FitsSgi(shape)) return nullptr;
  auto sink = std::make_unique<SgiSink>(shape, output);
  if (!sink->WriteHeaderIfVerbatim()) return nullptr;
  return sink;
}

}  // namespace pictavel::platform
