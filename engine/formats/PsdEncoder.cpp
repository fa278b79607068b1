#include "formats/PsdEncoder.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "formats/io/BitmapRows.h"
#include "formats/ColourProfiles.h"
#include "formats/io/ByteSink.h"
#include "formats/EncoderProperties.h"
#include "formats/io/PageRows.h"
#include "formats/io/RunLength.h"
#include "formats/io/SectionedBytes.h"

namespace pictavel::platform {
namespace {

constexpr int kLargestSide = 30000;
constexpr unsigned kResolutionInfoId = 0x03ED;
constexpr unsigned kIccProfileId = 0x040F;
constexpr unsigned kPackBitsCompression = 1;
constexpr unsigned kPixelsPerInch = 1;  // hResUnit / vResUnit
constexpr unsigned kInches = 1;         // widthUnit / heightUnit
constexpr double kLargestFixed = 32767.0;

unsigned ModeOf(ColorSpaceModel model) {
  switch (model) {
    case ColorSpaceModel::Gray:
      return 1;
    case ColorSpaceModel::CMYK:
      return 4;
    case ColorSpaceModel::RGB:
      break;
  }
  return 3;
}

std::uint32_t Fixed16(float dpi) {
  return static_cast<std::uint32_t>(std::lround(std::fmin(dpi, kLargestFixed) * 65536.0));
}

// One image resource block: signature, id, an empty name padded to an even
// length, then the data, padded to an even length too.
void WriteResource(ByteSink& sink, unsigned id, std::span<const std::uint8_t> data) {
  sink.Text("8BIM");
  sink.U16BE(id);
  sink.U16BE(0);
  sink.U32BE(static_cast<std::uint32_t>(data.size()));
  sink.Bytes(data.data(), data.size());
  if (data.size() % 2 != 0) sink.U8(0);
}

std::vector<std::uint8_t> ResolutionInfo(Resolution dpi) {
  std::vector<std::uint8_t> info;
  ByteSink sink(info);
  sink.U32BE(Fixed16(dpi.x));
  sink.U16BE(kPixelsPerInch);
  sink.U16BE(kInches);
  sink.U32BE(Fixed16(dpi.y));
  sink.U16BE(kPixelsPerInch);
  sink.U16BE(kInches);
  return info;
}

// The resolution, when given, and the colour profile of gray and RGB
// pages (CMYK ones have none: see ColourProfiles.h), behind their length.
void WriteResources(ByteSink& sink, const ImageProperties& properties, ColorSpaceModel model) {
  std::vector<std::uint8_t> resources;
  ByteSink blocks(resources);
  if (const auto dpi = GivenResolution(properties)) WriteResource(blocks, kResolutionInfoId, ResolutionInfo(*dpi));
  const std::span<const std::uint8_t> profile = ProfileFor(model);
  if (!profile.empty()) WriteResource(blocks, kIccProfileId, profile);
  sink.U32BE(static_cast<std::uint32_t>(resources.size()));
  sink.Bytes(resources);
}

// Channels are stored one after the other, but rows arrive for all of them
// at once: the first channel goes straight into the file, the others wait
// in scratch space until the last row. The packed length of every row comes
// before them all, in a table filled in at the end.
class PsdSink final : public RowSink {
 public:
  PsdSink(const PageShape& shape, ByteOutput& output)
      : shape_(shape), alpha_(shape.model == ColorSpaceModel::RGB && !shape.knownOpaque),
        channels_(shape.model == ColorSpaceModel::Gray ? 1 : (shape.model == ColorSpaceModel::CMYK || alpha_ ? 4 : 3)),
        output_(output), sections_(output, channels_),
        packedLengths_(static_cast<std::size_t>(channels_) * static_cast<std::size_t>(shape.height)),
        plane_(static_cast<std::size_t>(shape.width)) {}

  bool Start(const ImageProperties& properties) {
    if (!sections_.Ready()) return false;
    ByteSink& sink = sections_.Sink(0);
    sink.Text("8BPS");
    sink.U16BE(1);
    sink.Zeros(6);
    sink.U16BE(static_cast<unsigned>(channels_));
    sink.U32BE(static_cast<std::uint32_t>(shape_.height));
    sink.U32BE(static_cast<std::uint32_t>(shape_.width));
    sink.U16BE(8);
    sink.U16BE(ModeOf(shape_.model));
    sink.U32BE(0);  // no colour mode data
    WriteResources(sink, properties, shape_.model);
    sink.U32BE(0);  // no layers, no masks
    sink.U16BE(kPackBitsCompression);
    tableOffset_ = sections_.Section(0).Offset();
    sink.Zeros(2 * packedLengths_.size());
    return true;
  }

  bool Rows(const PageBitmap& band) override {
    if (band.width != shape_.width || next_ + band.height > shape_.height) return false;
    PageRows rows(band, alpha_ ? AlphaRows::MattedOnWhite : AlphaRows::Drop, ColourRows::AsStored);
    const bool inverted = shape_.model == ColorSpaceModel::CMYK;
    const std::size_t width = plane_.size();
    const std::size_t height = static_cast<std::size_t>(shape_.height);
    for (int y = 0; y < band.height; ++y, ++next_) {
      const std::uint8_t* row = rows.Row(y);
      for (int c = 0; c < channels_; ++c) {
        for (std::size_t x = 0; x < width; ++x) {
          const std::uint8_t value = row[x * channels_ + c];
          plane_[x] = inverted ? static_cast<std::uint8_t>(255 - value) : value;
        }
        packed_.clear();
        AppendPackBits(plane_.data(), width, packed_);
        packedLengths_[c * height + static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(packed_.size());
        sections_.Sink(c).Bytes(packed_);
        if (!sections_.Section(c).FlushWhenFull()) return false;
      }
    }
    return true;
  }

  bool Finish() override {
    if (next_ != shape_.height) return false;
    for (int c = 1; c < channels_; ++c) {
      if (!sections_.AppendSection(c)) return false;
    }
    if (!sections_.Section(0).Flush()) return false;
    std::vector<std::uint8_t> table;
    ByteSink sink(table);
    for (std::uint16_t length : packedLengths_) sink.U16BE(length);
    return output_.WriteAt(tableOffset_, table.data(), table.size());
  }

 private:
  PageShape shape_;
  bool alpha_;
  int channels_;
  ByteOutput& output_;
  SectionedBytes sections_;
  std::uint64_t tableOffset_ = 0;
  std::vector<std::uint16_t> packedLengths_;  // channel by channel, row by row
  std::vector<std::uint8_t> plane_;
  std::vector<std::uint8_t> packed_;
  int next_ = 0;
};

bool FitsPhotoshop(const PageShape& shape) { return shape.width <= kLargestSide && shape.height <= kLargestSide; }

}  // namespace

std::unique_ptr<RowSink> CreatePhotoshopRowSink(const PageShape& shape, const ImageProperties& properties,
                                                ByteOutput& output) {
  if (!FitsPhotoshop(shape)) return nullptr;
  auto sink = std::make_unique<PsdSink>(shape, output);
  if (!sink->Start(properties)) return nullptr;
  return sink;
}

}  // namespace pictavel::platform
