#include "formats/Jp2OutputStream.h"

#include <cstring>
#include <new>

#include "formats/Jp2ResolutionBox.h"

namespace pictavel::platform {
namespace {

// OpenJPEG writes the JP2 header first and in a few hundred bytes; a file
// whose header has not come whole by then is not one it wrote.
constexpr std::size_t kLongestHead = std::size_t{16} << 20;

constexpr OPJ_SIZE_T kWriteFailed = static_cast<OPJ_SIZE_T>(-1);

}  // namespace

Jp2OutputStream::Jp2OutputStream(ByteOutput& output, std::optional<Resolution> dpi)
    : output_(output), dpi_(dpi), headWritten_(!dpi) {
  stream_ = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  if (stream_ == nullptr) return;
  opj_stream_set_user_data(stream_, this, nullptr);
  opj_stream_set_write_function(stream_, Write);
  opj_stream_set_skip_function(stream_, Skip);
  opj_stream_set_seek_function(stream_, Seek);
}

Jp2OutputStream::~Jp2OutputStream() {
  if (stream_ != nullptr) opj_stream_destroy(stream_);
}

OPJ_SIZE_T Jp2OutputStream::Write(void* buffer, OPJ_SIZE_T size, void* self) {
  auto& stream = *static_cast<Jp2OutputStream*>(self);
  if (stream.failed_ || !stream.Put(static_cast<const std::uint8_t*>(buffer), size)) {
    stream.failed_ = true;
    return kWriteFailed;
  }
  stream.position_ += size;
  return size;
}

// A skip forward leaves a gap that OpenJPEG fills in later (the codestream
// box's length); ByteOutput reads a gap as zeros until then.
OPJ_OFF_T Jp2OutputStream::Skip(OPJ_OFF_T count, void* self) {
  auto& stream = *static_cast<Jp2OutputStream*>(self);
  if (count < 0 && static_cast<std::uint64_t>(-count) > stream.position_) return -1;
  stream.position_ += static_cast<std::uint64_t>(count);  // unsigned wrap-around moves backwards
  return count;
}

OPJ_BOOL Jp2OutputStream::Seek(OPJ_OFF_T offset, void* self) {
  if (offset < 0) return OPJ_FALSE;
  static_cast<Jp2OutputStream*>(self)->position_ = static_cast<std::uint64_t>(offset);
  return OPJ_TRUE;
}

bool Jp2OutputStream::Put(const std::uint8_t* data, std::size_t size) {
  if (!headWritten_) return HoldHead(data, size);
  // Bytes at or after the resolution box's place move past it; a write
  // across that place is split.
  if (position_ < insertedAt_ && position_ + size > insertedAt_) {
    const std::size_t before = static_cast<std::size_t>(insertedAt_ - position_);
    return WriteOut(position_, data, before) && WriteOut(insertedAt_ + inserted_, data + before, size - before);
  }
  return WriteOut(position_ >= insertedAt_ ? position_ + inserted_ : position_, data, size);
}

bool Jp2OutputStream::HoldHead(const std::uint8_t* data, std::size_t size) {
  if (position_ + size > kLongestHead) return false;
  try {
    if (position_ + size > head_.size()) head_.resize(position_ + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(head_.data() + position_, data, size);
  switch (InsertJp2ResolutionBox(head_, *dpi_, insertedAt_)) {
    case Jp2HeaderSearch::NeedMoreBytes:
      return true;
    case Jp2HeaderSearch::Malformed:
      return false;
    case Jp2HeaderSearch::Inserted:
      break;
  }
  inserted_ = kJp2ResolutionBoxSize;
  headWritten_ = true;
  const bool written = WriteOut(0, head_.data(), head_.size());
  std::vector<std::uint8_t>().swap(head_);
  return written;
}

bool Jp2OutputStream::WriteOut(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  return offset == output_.Size() ? output_.Append(data, size) : output_.WriteAt(offset, data, size);
}

}  // namespace pictavel::platform
