// OpenJPEG's output stream over a ByteOutput, so a JP2 file goes straight
// to its file as it is encoded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <openjpeg.h>

#include "formats/EncoderProperties.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// With a resolution, the first bytes are held back until OpenJPEG's JP2
// header box is complete, then written with the resolution box added at its
// end; everything after moves by the box's size, including the places
// OpenJPEG seeks back to. Must outlive the codec's use of Stream().
class Jp2OutputStream {
 public:
  Jp2OutputStream(ByteOutput& output, std::optional<Resolution> dpi);
  ~Jp2OutputStream();
  Jp2OutputStream(const Jp2OutputStream&) = delete;
  Jp2OutputStream& operator=(const Jp2OutputStream&) = delete;

  // Null when OpenJPEG could not make a stream.
  opj_stream_t* Stream() const { return stream_; }
  // After opj_end_compress: false when a write failed or the header never
  // came whole.
  bool Complete() const { return !failed_ && headWritten_; }

 private:
  static OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T size, void* self);
  static OPJ_OFF_T Skip(OPJ_OFF_T count, void* self);
  static OPJ_BOOL Seek(OPJ_OFF_T offset, void* self);

  bool Put(const std::uint8_t* data, std::size_t size);
  bool HoldHead(const std::uint8_t* data, std::size_t size);
  bool WriteOut(std::uint64_t offset, const std::uint8_t* data, std::size_t size);

  ByteOutput& output_;
  std::optional<Resolution> dpi_;
  opj_stream_t* stream_ = nullptr;
  std::uint64_t position_ = 0;  // in the file as OpenJPEG sees it
  std::vector<std::uint8_t> head_;
  bool headWritten_ = false;
  std::uint64_t insertedAt_ = 0;
  std::uint64_t inserted_ = 0;
  bool failed_ = false;
};

}  // namespace pictavel::platform
