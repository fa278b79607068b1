// libtiff writing through a ByteOutput: into a growable in-memory file, so
// encoders hand back the file's bytes without touching the disk, or into a
// file being streamed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <tiffio.h>

#include "formats/io/RowSink.h"
#include "formats/TiffStrips.h"
#include "formats/TiffSupport.h"

namespace pictavel::platform {

// A libtiff handle writing a new file to `output`, BigTIFF when `bigTiff`;
// errors go to `errors`. `output` and `errors` must outlive it.
class TiffOutput {
 public:
  TiffOutput(ByteOutput& output, bool bigTiff, TiffErrors& errors);
  // Null when libtiff could not open the file.
  TIFF* Handle() const { return tiff_.get(); }
  // Writes what is pending; the handle is gone afterwards.
  void Close() { tiff_.reset(); }

  // Where libtiff stands in the output.
  struct Position {
    ByteOutput* output;
    std::uint64_t offset = 0;
  };

 private:
  Position position_;
  TiffHandle tiff_;
};

// A page written through libtiff a scanline at a time as its rows arrive;
// the writers say how a row of a band becomes a scanline.
class TiffRowSink : public RowSink {
 public:
  TiffRowSink(ByteOutput& output, bool bigTiff, int width, int height)
      : tiff_(output, bigTiff, errors_), width_(width), height_(height) {}

  bool Rows(const PageBitmap& band) override;
  bool Finish() override;

 protected:
  // Null when libtiff could not open the file.
  TIFF* Handle() const { return tiff_.Handle(); }
  bool Failed() const { return errors_.failed; }
  // After the page's other tags: sets its strips up for the rows, which
  // otherwise go to libtiff's codec a scanline at a time.
  void StartStrips(const TiffPageLayout& layout) { strips_.emplace(tiff_.Handle(), layout); }
  // Row `row` of `band` as the scanline to write, valid until the next call.
  virtual const std::uint8_t* Scanline(const PageBitmap& band, int row) = 0;

 private:
  bool Fail() {
    tiff_.Close();
    return false;
  }

  TiffErrors errors_;  // must outlive the handle, which reports into it
  TiffOutput tiff_;
  std::optional<TiffStripWriter> strips_;
  int width_;
  int height_;
  int next_ = 0;
};

}  // namespace pictavel::platform
