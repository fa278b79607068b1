/*
 * Builds a JP2 resolution superbox and splices it into the header box at the start of a file.
 * InsertJp2ResolutionBox walks the boxes from the first byte until it finds the header box whole,
 * enlarges that box's stored length and inserts the new bytes at its end. It keeps no state
 * between calls, so a caller can repeat the call with a longer head after NeedMoreBytes, which
 * leaves the head unchanged. After Inserted it must not be called again for the same file, or a
 * second superbox would be added.
 */
#include "formats/Jp2ResolutionBox.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace pictavel::platform {
namespace {

constexpr std::uint32_t kHeaderBox = 0x6A703268;      // 'jp2h'
constexpr std::uint32_t kResolutionBox = 0x72657320;  // 'res '
constexpr std::uint32_t kCaptureBox = 0x72657363;     // 'resc'
constexpr std::uint32_t kDisplayBox = 0x72657364;     // 'resd'
constexpr std::size_t kBoxHeader = 8;
constexpr std::size_t kResolutionFields = 10;
// 8 + 2 * (8 + 10) = 44 bytes: the outer header and two boxes of the same layout.
constexpr std::size_t kSuperboxSize = kBoxHeader + 2 * (kBoxHeader + kResolutionFields);

// One direction as numerator / denominator x 10^exponent pixels per metre.
struct Fraction {
  std::uint16_t numerator;
  std::uint16_t denominator;
  std::int8_t exponent;
};

// dpi / 0.0254 = dpi x 5 / 127 x 10^3 pixels per metre: the denominator 127
// keeps whole dots per inch exact. The numerator takes as many digits as
// fit; the exponent stays at or above 0 where it can, as some readers take
// it as unsigned.
Fraction PixelsPerMetre(float dpi) {
  constexpr double kLargest = std::numeric_limits<std::uint16_t>::max();
  double numerator = static_cast<double>(dpi) * 5.0;
  int exponent = 3;
  while (numerator > kLargest && exponent < 127) {
    numerator /= 10.0;
    ++exponent;
  }
  // Below 1000 at exponent 0, precision wins over a non-negative exponent: 0.1 dpi ends as 5000
  // with exponent -1.
  while (numerator * 10.0 <= kLargest && (exponent > 0 || numerator < 1000.0) && exponent > -128) {
    numerator *= 10.0;
    --exponent;
  }
  // The lower bound keeps the numerator from becoming 0, even for a resolution of 0.
  const double rounded = std::min(std::max(std::round(numerator), 1.0), kLargest);
  return {static_cast<std::uint16_t>(rounded), 127, static_cast<std::int8_t>(exponent)};
}

void PutUint16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void PutUint32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint64_t ReadBigEndian(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Keeps only the low `count` bytes, so the caller must check first that the value fits.
void WriteBigEndian(std::uint8_t* bytes, int count, std::uint64_t value) {
  for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[i] = static_cast<std::uint8_t>(value);
}

std::vector<std::uint8_t> ResolutionSuperbox(Resolution dpi) {
  const Fraction vertical = PixelsPerMetre(dpi.y);
  const Fraction horizontal = PixelsPerMetre(dpi.x);
  std::vector<std::uint8_t> box;
  PutUint32(box, static_cast<std::uint32_t>(kSuperboxSize));
  PutUint32(box, kResolutionBox);
  // Both boxes carry the same values. Vertical comes before horizontal, and the two exponents
  // follow both fractions.
  for (const std::uint32_t type : {kCaptureBox, kDisplayBox}) {
    PutUint32(box, static_cast<std::uint32_t>(kBoxHeader + kResolutionFields));
    PutUint32(box, type);
    PutUint16(box, vertical.numerator);
    PutUint16(box, vertical.denominator);
    PutUint16(box, horizontal.numerator);
    PutUint16(box, horizontal.denominator);
    box.push_back(static_cast<std::uint8_t>(vertical.exponent));
    box.push_back(static_cast<std::uint8_t>(horizontal.exponent));
  }
  return box;
}

}  // namespace

Jp2HeaderSearch InsertJp2ResolutionBox(std::vector<std::uint8_t>& head, Resolution dpi,
                                       std::uint64_t& insertedAt) {
  static_assert(kSuperboxSize == kJp2ResolutionBoxSize);
  std::size_t offset = 0;
  while (true) {
    // The offset never passes the end of the head, since each box stepped over was found to lie
    // whole within it; the subtraction cannot wrap.
    if (head.size() - offset < kBoxHeader) return Jp2HeaderSearch::NeedMoreBytes;
    std::uint8_t* box = head.data() + offset;
    std::uint64_t length = ReadBigEndian(box, 4);
    const std::uint32_t type = static_cast<std::uint32_t>(ReadBigEndian(box + 4, 4));
    int lengthBytes = 4;
    std::size_t header = kBoxHeader;
    if (length == 1) {  // the length follows as 64 bits
      if (head.size() - offset < kBoxHeader + 8) return Jp2HeaderSearch::NeedMoreBytes;
      length = ReadBigEndian(box + kBoxHeader, 8);
      lengthBytes = 8;
      header += 8;
    }
    // A box running to the end of the file (length 0) would leave no room
    // for the codestream after the header.
    if (length < header) return Jp2HeaderSearch::Malformed;
    if (length > head.size() - offset) return Jp2HeaderSearch::NeedMoreBytes;
    if (type == kHeaderBox) {
      const std::uint64_t grown = length + kSuperboxSize;
      if (lengthBytes == 4 && grown > std::numeric_limits<std::uint32_t>::max()) return Jp2HeaderSearch::Malformed;
      // Done before the insert, which may reallocate the head and leave `box` dangling. The length
      // is rewritten in the field it was read from, 32 or 64 bits wide.
      WriteBigEndian(lengthBytes == 8 ? box + kBoxHeader : box, lengthBytes, grown);
      const std::vector<std::uint8_t> superbox = ResolutionSuperbox(dpi);
      // A header box of 45 bytes at offset 32 gets the length 89, and the superbox goes in at
      // offset 77.
      insertedAt = offset + length;
      head.insert(head.begin() + static_cast<std::ptrdiff_t>(insertedAt), superbox.begin(), superbox.end());
      return Jp2HeaderSearch::Inserted;
    }
    offset += static_cast<std::size_t>(length);
  }
}

}  // namespace pictavel::platform
