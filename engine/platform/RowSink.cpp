/*
 * Picks a row-by-row encoder for a type identifier and supplies an output that keeps the file in a
 * vector. One table drives both the creation of sinks and the question whether a format can take
 * rows in order, so the two answers agree. A caller describes the page with a shape, creates a
 * sink over an output, feeds it rows and then finishes it; the last function does the feeding and
 * finishing for a bitmap already in memory.
 */
#include "RowSink.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "BitmapRows.h"
#include "BmpEncoder.h"
#include "FaxEncoder.h"
#include "JpegEncoder.h"
#include "OpenExrEncoder.h"
#include "PdfImageEncoder.h"
#include "PngEncoder.h"
#include "TgaEncoder.h"
#include "TiffEncoder.h"
#include "XbmEncoder.h"

namespace pictavel::platform {
namespace {

using SinkMaker = std::unique_ptr<RowSink> (*)(const PageShape&, const ImageProperties&, ByteOutput&);

struct SinkEntry {
  std::string_view typeIdentifier;
  SinkMaker make;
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
};

// Exact, case-sensitive match; nullptr means the format has no row sink.
SinkMaker FindSink(std::string_view typeIdentifier) {
  for (const SinkEntry& entry : kSinks) {
    if (entry.typeIdentifier == typeIdentifier) return entry.make;
  }
  return nullptr;
}

}  // namespace

// Allocation failure becomes a false return, and the bytes already held stay unchanged.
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

// Overwrites bytes in place or extends the vector. Writing 4 bytes at offset 20 of a 10-byte file
// makes it 24 bytes long, with 10 to 19 zero.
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

// Returns how many bytes were copied, which may be fewer than asked: 16 bytes wanted at offset 90
// of 100 give 10, and at or past the end 0.
std::size_t VectorOutput::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(size, bytes_.size() - offset);
  std::memcpy(data, bytes_.data() + offset, count);
  return count;
}

// Gray and CMYK pages count as opaque without a look at their pixels; packedRgb is dropped unless
// the model is RGB.
PageShape ShapeOf(const PageBitmap& image) {
  const bool packed = image.packedRgb && image.model == ColorSpaceModel::RGB;
  return {image.width, image.height, image.model, image.model != ColorSpaceModel::RGB || IsOpaque(image), packed};
}

std::unique_ptr<RowSink> CreateRowSink(const std::string& typeIdentifier, const PageShape& shape,
                                       const ImageProperties& properties, ByteOutput& output) {
  const SinkMaker make = FindSink(typeIdentifier);
  if (make == nullptr || shape.width <= 0 || shape.height <= 0) return nullptr;
  // Packed RGB rows have a different pixel layout, so a format that does not accept them is
  // refused before its sink is made.
  if (shape.packedRgb && !AcceptsPackedRgb(typeIdentifier)) return nullptr;
  try {
    return make(shape, properties, output);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool TakesRowsInOrder(const std::string& typeIdentifier) { return FindSink(typeIdentifier) != nullptr; }

// Finish runs only if the rows were accepted.
bool WriteWholeBitmap(RowSink& sink, const PageBitmap& image) { return sink.Rows(image) && sink.Finish(); }

}  // namespace pictavel::platform
