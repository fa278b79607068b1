// Output files that appear under their final name only once complete.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/RowSink.h"

namespace pictavel {

// A file written under a hidden temporary name beside its final path and
// renamed into place by Publish(), so no half file ever stands under the
// final name. Dropped unpublished, the temporary file is removed.
class StreamedFile final : public platform::ByteOutput {
 public:
  explicit StreamedFile(const std::filesystem::path& finalPath);
  ~StreamedFile() override;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  // False when the temporary file could not be made.
  bool IsOpen() const { return fd_ >= 0; }

  bool Append(const std::uint8_t* data, std::size_t size) override;
  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
  std::uint64_t Size() const override { return size_; }

  // Closes the file and gives it its final name. False when any write
  // failed or the file cannot be placed; nothing is left behind then.
  bool Publish();

 private:
  void Discard();

  std::filesystem::path finalPath_;
  std::filesystem::path temporaryPath_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

}  // namespace pictavel
