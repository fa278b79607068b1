#include "formats/io/RowSink.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "formats/io/BitmapRows.h"
#include "formats/BmpEncoder.h"
#include "formats/io/ByteSink.h"
#include "formats/FaxEncoder.h"
#include "formats/Jpeg2000Encoder.h"
#include "formats/JpegEncoder.h"
#include "formats/OpenExrEncoder.h"
#include "formats/PdfImageEncoder.h"
#include "formats/PictEncoder.h"
#include "formats/PngEncoder.h"
#include "formats/PsdEncoder.h"
#include "formats/SgiEncoder.h"
#include "formats/TgaEncoder.h"
#include "formats/TiffEncoder.h"
#include "formats/XbmEncoder.h"

namespace pictavel::platform {
namespace {

using RefusalReason = std::string (*)(const PageShape&, const ImageProperties&);

struct SinkEntry {
  std::string_view typeIdentifier;
  RowSinkMaker make;
  RefusalReason refusal = nullptr;  // for writers refused by the page's limits, not the format's
};

// The formats whose files can be written from the top row down; the others
// need the whole page at once.
constexpr SinkEntry kSinks[] = {
    {"public.png", CreatePNGRowSink},
    {"public.tiff", CreateTIFFRowSink},
    {"public.jpeg", CreateJPEGRowSink},
    {"com.microsoft.bmp", CreateBMPRowSink},
    {"com.truevision.tga-image", CreateTargaRowSink},
    {"public.xbitmap-image", CreateXBitmapRowSink},
    {"com.adobe.pdf", CreatePDFRowSink},
    {"com.adobe.illustrator.ai-image", CreatePDFRowSink},
    {"com.ilm.openexr-image", CreateOpenEXRRowSink},
    {"public.fax", CreateFaxRowSink},
    {"com.adobe.photoshop-image", CreatePhotoshopRowSink},
    {"com.sgi.sgi-image", CreateSGIRowSink},
    {"com.apple.pict", CreatePICTRowSink},
    {"public.jpeg-2000", CreateJPEG2000RowSink, JPEG2000Refusal},
};

const SinkEntry* FindEntry(std::string_view typeIdentifier) {
  for (const SinkEntry& entry : kSinks) {
    if (entry.typeIdentifier == typeIdentifier) return &entry;
  }
  return nullptr;
}

RowSinkMaker FindSink(std::string_view typeIdentifier) {
  const SinkEntry* entry = FindEntry(typeIdentifier);
  return entry != nullptr ? entry->make : nullptr;
}

// Memory that owns its bytes, for scratch space beside in-memory files.
class MemoryOutput final : public ByteOutput {
 public:
  bool Append(const std::uint8_t* data, std::size_t size) override { return view_.Append(data, size); }
  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
    return view_.WriteAt(offset, data, size);
  }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
    return view_.ReadAt(offset, data, size);
  }
  std::uint64_t Size() const override { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  VectorOutput view_{bytes_};
};

}  // namespace

std::unique_ptr<ByteOutput> ByteOutput::CreateScratch() { return std::make_unique<MemoryOutput>(); }

bool AppendAllOf(ByteOutput& from, ByteOutput& to, std::uint64_t start) {
  constexpr std::uint64_t kPiece = 1 << 20;
  std::vector<std::uint8_t> piece(start < from.Size() ? std::min(kPiece, from.Size() - start) : 0);
  for (std::uint64_t at = start; at < from.Size();) {
    const std::size_t count = from.ReadAt(at, piece.data(), piece.size());
    if (count == 0 || !to.Append(piece.data(), count)) return false;
    at += count;
  }
  return true;
}

bool VectorOutput::Append(const std::uint8_t* data, std::size_t size) {
  try {
    bytes_.insert(bytes_.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool VectorOutput::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  try {
    if (offset + size > bytes_.size()) bytes_.resize(offset + size);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (size > 0) std::memcpy(bytes_.data() + offset, data, size);
  return true;
}

std::size_t VectorOutput::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(size, bytes_.size() - offset);
  std::memcpy(data, bytes_.data() + offset, count);
  return count;
}

PageShape ShapeOf(const PageBitmap& image) {
  const bool packed = image.packedRgb && image.model == ColorSpaceModel::RGB;
  return {image.width, image.height, image.model, image.model != ColorSpaceModel::RGB || IsOpaque(image), packed};
}

std::unique_ptr<RowSink> CreateRowSink(const std::string& typeIdentifier, const PageShape& shape,
                                       const ImageProperties& properties, ByteOutput& output) {
  const RowSinkMaker make = FindSink(typeIdentifier);
  if (make == nullptr || shape.width <= 0 || shape.height <= 0) return nullptr;
  if (shape.packedRgb && !AcceptsPackedRgb(typeIdentifier)) return nullptr;
  try {
    return make(shape, properties, output);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::string RowSinkRefusal(const std::string& typeIdentifier, const PageShape& shape,
                           const ImageProperties& properties) {
  const SinkEntry* entry = FindEntry(typeIdentifier);
  return entry != nullptr && entry->refusal != nullptr ? entry->refusal(shape, properties) : std::string();
}

bool TakesRowsInOrder(const std::string& typeIdentifier) { return FindSink(typeIdentifier) != nullptr; }

bool WriteWholeBitmap(RowSink& sink, const PageBitmap& image) { return sink.Rows(image) && sink.Finish(); }

bool EncodeThroughRowSink(RowSinkMaker make, bool keepsAlpha, const PageBitmap& image,
                          const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  const PageShape shape = keepsAlpha ? ShapeOf(image) : PageShape{image.width, image.height, image.model, true};
  return WriteGuarded(out, [&] {
    VectorOutput output(out);
    const auto sink = make(shape, properties, output);
    return sink && WriteWholeBitmap(*sink, image);
  });
}

}  // namespace pictavel::platform
