// Writers that take a page's rows in order, a band at a time, so that a page
// too large for one bitmap never has to exist whole, and the byte outputs
// they write through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/ByteOutput.h"
#include "pictavel/ImageFormats.h"
#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// Appends what `from` holds from offset `start` on to `to`, a piece at a
// time.
bool AppendAllOf(ByteOutput& from, ByteOutput& to, std::uint64_t start = 0);

// A ByteOutput over a vector, for files encoded in memory.
class VectorOutput final : public ByteOutput {
 public:
  explicit VectorOutput(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Append(const std::uint8_t* data, std::size_t size) override;
  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
  std::uint64_t Size() const override { return bytes_.size(); }
  void Reserve(std::uint64_t size) override { bytes_.reserve(size); }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// The page a sink is about to receive.
struct PageShape {
  int width = 0;
  int height = 0;
  ColorSpaceModel model = ColorSpaceModel::RGB;
  // Every alpha byte will be 255 (drawn over opaque white). Unknown
  // opacity makes the writers that would drop an opaque alpha channel keep
  // it, as they cannot look at rows still to come.
  bool knownOpaque = false;
  // The rows come as R G B, 3 bytes a pixel (PageBitmap::packedRgb).
  bool packedRgb = false;
};

// The shape of a whole bitmap; its opacity is looked at when not known.
PageShape ShapeOf(const PageBitmap& image);

// The shape a whole bitmap is written in: `keepsAlpha`, the writer keeps an
// alpha channel unless the page is opaque, so the page is looked at;
// otherwise it counts as opaque.
PageShape WholeImageShape(const PageBitmap& image, bool keepsAlpha);

class RowSink {
 public:
  virtual ~RowSink() = default;
  // The next band.height rows of the page, top to bottom; the band has the
  // page's width and colour model. False once anything failed.
  virtual bool Rows(const PageBitmap& band) = 0;
  // After the last row: completes the file. False when rows are missing or
  // anything failed; the output then holds no usable file.
  virtual bool Finish() = 0;
  // Bands of a multiple of this many rows are taken without a copy; others
  // wait in the writer's own buffer.
  virtual int RowsTakenWhole() const { return 1; }
};

// A writer that takes the rows of a page of `shape` for the type and writes
// its file to `output` (which must outlive it). Null when the format needs
// the whole page at once, or cannot hold this page.
std::unique_ptr<RowSink> CreateRowSink(ImageType type, const PageShape& shape, const ImageProperties& properties,
                                       ByteOutput& output);

// Why CreateRowSink gives no writer for a page of `shape`, when the page's
// limits (its memory) are the reason; empty otherwise.
std::string RowSinkRefusal(ImageType type, const PageShape& shape, const ImageProperties& properties);

// True when the type has a writer that takes rows in order.
bool TakesRowsInOrder(ImageType type);

// Feeds a whole bitmap to a sink as one band and finishes it.
bool WriteWholeBitmap(RowSink& sink, const PageBitmap& image);

using RowSinkMaker = RowWriterMaker;

// Encodes a whole bitmap into `out` through the sink `make` gives, so that
// a page written whole and one written in bands make the same file.
// `keepsAlpha`: the writer keeps an alpha channel unless the page is
// opaque, so the page is looked at. False, with `out` empty, on failure.
bool EncodeThroughRowSink(RowSinkMaker make, bool keepsAlpha, const PageBitmap& image,
                          const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
