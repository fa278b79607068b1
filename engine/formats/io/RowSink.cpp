/*
 * Connects page bitmaps to the row writers of the image formats, and provides the in-memory
 * outputs those writers fill. CreateRowSink looks a format up by type and asks it for a sink,
 * while EncodeThroughRowSink is handed the maker directly and runs a whole bitmap through it into
 * a vector. Either way a PageShape tells the writer beforehand about size, colour model, opacity
 * and packing. Memory failures in the vector output and in sink creation are reported as false or
 * null instead of exceptions.
 */
#include "formats/io/RowSink.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "formats/io/BitmapRows.h"
#include "formats/io/ByteSink.h"

namespace pictavel::platform {
namespace {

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
  // Declared after bytes_ because it is bound to that vector, and members are initialised in order
  // of declaration.
  VectorOutput view_{bytes_};
};

}  // namespace

std::unique_ptr<ByteOutput> ByteOutput::CreateScratch() { return std::make_unique<MemoryOutput>(); }

// Copies in pieces of up to 1 MiB, so 2.5 MiB takes reads of 1, 1 and 0.5 MiB. A `start` at or
// past the end copies nothing and succeeds.
bool AppendAllOf(ByteOutput& from, ByteOutput& to, std::uint64_t start) {
  constexpr std::uint64_t kPiece = 1 << 20;
  std::vector<std::uint8_t> piece(start < from.Size() ? std::min(kPiece, from.Size() - start) : 0);
  for (std::uint64_t at = start; at < from.Size();) {
    const std::size_t count = from.ReadAt(at, piece.data(), piece.size());
    // A read of 0 bytes before the end counts as failure; otherwise the loop would never advance.
    if (count == 0 || !to.Append(piece.data(), count)) return false;
    at += count;
  }
  return true;
}

// `data` must not point into the vector itself, since growing it may move the bytes.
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
    // Writing past the end grows the vector and fills any gap with zeros: 2 bytes at offset 10 of
    // a 4-byte vector make it 12 long, with bytes 4 to 9 zero.
    if (offset + size > bytes_.size()) bytes_.resize(offset + size);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (size > 0) std::memcpy(bytes_.data() + offset, data, size);
  return true;
}

// Returns fewer bytes than asked near the end: 4 wanted at offset 8 of 10 gives 2.
std::size_t VectorOutput::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(size, bytes_.size() - offset);
  std::memcpy(data, bytes_.data() + offset, count);
  return count;
}

PageShape ShapeOf(const PageBitmap& image) {
  const bool packed = image.packedRgb && image.model == ColorSpaceModel::RGB;
  // The model test comes first, so the pixels of gray and CMYK pages are not examined for opacity.
  return {image.width, image.height, image.model, image.model != ColorSpaceModel::RGB || IsOpaque(image), packed};
}

PageShape WholeImageShape(const PageBitmap& image, bool keepsAlpha) {
  if (keepsAlpha) return ShapeOf(image);
  const bool packed = image.packedRgb && image.model == ColorSpaceModel::RGB;
  return {image.width, image.height, image.model, true, packed};
}

std::unique_ptr<RowSink> CreateRowSink(ImageType type, const PageShape& shape, const ImageProperties& properties,
                                       ByteOutput& output) {
  const ImageFormat* format = FindImageFormat(type);
  if (format == nullptr || format->rows == nullptr || shape.width <= 0 || shape.height <= 0) return nullptr;
  // Packed rows have 3 bytes a pixel instead of 4, so a format must declare that it takes them.
  if (shape.packedRgb && !format->Has(kImageTakesPackedRgb)) return nullptr;
  PageShape given = shape;
  // Packed rows have no alpha to keep.
  if (given.packedRgb) given.knownOpaque = true;
  try {
    return format->rows(given, properties, output);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::string RowSinkRefusal(ImageType type, const PageShape& shape, const ImageProperties& properties) {
  const ImageFormat* format = FindImageFormat(type);
  return format != nullptr && format->rowRefusal != nullptr ? format->rowRefusal(shape, properties) : std::string();
}

bool TakesRowsInOrder(ImageType type) {
  const ImageFormat* format = FindImageFormat(type);
  return format != nullptr && format->WritesInBands();
}

// Finish is skipped once Rows has failed.
bool WriteWholeBitmap(RowSink& sink, const PageBitmap& image) { return sink.Rows(image) && sink.Finish(); }

bool EncodeThroughRowSink(RowSinkMaker make, bool keepsAlpha, const PageBitmap& image,
                          const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  const PageShape shape = WholeImageShape(image, keepsAlpha);
  return WriteGuarded(out, [&] {
    // Created before the sink and so destroyed after it, as the sink needs its output to outlive
    // it.
    VectorOutput output(out);
    const auto sink = make(shape, properties, output);
    return sink && WriteWholeBitmap(*sink, image);
  });
}

}  // namespace pictavel::platform
