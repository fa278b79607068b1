// libtiff writing through a ByteOutput: into a growable in-memory file, so
// encoders hand back the file's bytes without touching the disk, or into a
// file being streamed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "RowSink.h"
#include "TiffSupport.h"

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

}  // namespace pictavel::platform
