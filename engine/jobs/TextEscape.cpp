/*
 * Scans the text once from left to right, copying or escaping each byte; a byte of 0x80 or above
 * is first tested as the start of a UTF-8 sequence, which is copied whole when valid.
 */
#include "pictavel/TextEscape.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pictavel {
namespace {

// The length of the valid UTF-8 sequence at `i`, or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t codePoint = 0;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
  // them may lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before the loop reads past it.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are invalid.
  if ((length == 3 && codePoint < 0x800) || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)) ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string EscapedText(const std::string& text) {
  std::string escaped;
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += static_cast<char>(c);
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      escaped += escape;
    } else if (c >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
        escaped.append(text, i, length);
        i += length;
        continue;
      }
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      escaped += escape;
    } else {
      escaped += static_cast<char>(c);
    }
    ++i;
  }
  return escaped;
}

}  // namespace pictavel
