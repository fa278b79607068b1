// Appending fixed-width numbers to an encoded file in memory, for the
// writers that lay out their formats byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace pictavel::platform {

class ByteSink {
 public:
  explicit ByteSink(std::vector<std::uint8_t>& out) : out_(out) {}

  std::size_t Size() const { return out_.size(); }
  void U8(unsigned value) { out_.push_back(static_cast<std::uint8_t>(value)); }
  void U16BE(unsigned value) { Put(value, 2, true); }
  void U32BE(std::uint32_t value) { Put(value, 4, true); }
  void U16LE(unsigned value) { Put(value, 2, false); }
  void U32LE(std::uint32_t value) { Put(value, 4, false); }
  void Zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
  void Bytes(const std::uint8_t* data, std::size_t count) { out_.insert(out_.end(), data, data + count); }
  void Bytes(const std::vector<std::uint8_t>& data) { Bytes(data.data(), data.size()); }
  void Text(const char* text) {
    while (*text != '\0') U8(static_cast<unsigned char>(*text++));
  }

  // Fills in a number whose value was only known after what follows it.
  void PatchU16BE(std::size_t at, unsigned value) { Patch(at, value, 2, true); }
  void PatchU32BE(std::size_t at, std::uint32_t value) { Patch(at, value, 4, true); }
  void PatchU32LE(std::size_t at, std::uint32_t value) { Patch(at, value, 4, false); }

 private:
  void Put(std::uint32_t value, int bytes, bool bigEndian) {
    const std::size_t at = out_.size();
    out_.resize(at + bytes);
    Patch(at, value, bytes, bigEndian);
  }
  void Patch(std::size_t at, std::uint32_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
      out_[at + i] = static_cast<std::uint8_t>(value >> shift);
    }
  }

  std::vector<std::uint8_t>& out_;
};

// Runs a writer that builds `out` from scratch. Running out of memory is a
// failed page like any other, and a failed writer leaves nothing behind.
template <typename Writer>
bool WriteGuarded(std::vector<std::uint8_t>& out, Writer&& write) {
  out.clear();
  bool written = false;
  try {
    written = write();
  } catch (const std::bad_alloc&) {
    written = false;
  } catch (const std::length_error&) {
    written = false;
  }
  if (!written) out.clear();
  return written;
}

}  // namespace pictavel::platform
