/*
 * Converts the rows of a page bitmap into the layouts image writers need: interleaved channels,
 * 8-bit luma and one-bit ink. PageRows fixes its channel count and a one-row buffer when built;
 * each Row call then points straight into the bitmap if the stored layout already fits, or
 * converts into that buffer. The free functions keep no state and write to memory the caller
 * provides. LumaRow shares the matting onto white that PageRows applies for MattedOnWhite.
 */
#include "formats/io/PageRows.h"

#include <algorithm>
#include <cstddef>

#include "formats/io/BitmapRows.h"

namespace pictavel::platform {
namespace {

// A R G B premultiplied -> R G B A, colour over white: c + (255 - a).
void ArgbToMattedOnWhite(const std::uint8_t* argb, std::uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i, argb += 4) {
    // Premultiplied colour is already scaled by alpha, so just the white showing through is added:
    // alpha 128 with red 64 gives 64 + 127 = 191. The clamp below stops a colour byte larger than
    // its alpha from wrapping.
    const unsigned uncovered = 255u - argb[0];
    for (int c = 1; c < 4; ++c) {
      const unsigned value = argb[c] + uncovered;
      *out++ = static_cast<std::uint8_t>(value > 255u ? 255u : value);
    }
    *out++ = argb[0];
  }
}

// Must agree with the branches in Row, because the constructor sizes the buffer from this count.
// Gray and CMYK ignore `alpha`.
int ChannelsFor(ColorSpaceModel model, AlphaRows alpha, ColourRows colours) {
  switch (model) {
    case ColorSpaceModel::Gray:
      return colours == ColourRows::Rgb ? 3 : 1;
    case ColorSpaceModel::CMYK:
      return colours == ColourRows::AsStored ? 4 : 3;
    case ColorSpaceModel::RGB:
      break;
  }
  return alpha == AlphaRows::Drop ? 3 : 4;
}

constexpr unsigned kLumaRed = 77;  // BT.601 weights in 1/256ths, summing to 256
constexpr unsigned kLumaGreen = 150;
constexpr unsigned kLumaBlue = 29;

// Adding 128 rounds to nearest, and white stays 255: (65280 + 128) >> 8.
std::uint8_t Luma(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((kLumaRed * r + kLumaGreen * g + kLumaBlue * b + 128u) >> 8);
}

}  // namespace

bool NeedsAlphaChannel(const PageBitmap& image) { return image.model == ColorSpaceModel::RGB && !IsOpaque(image); }

PageRows::PageRows(const PageBitmap& image, AlphaRows alpha, ColourRows colours)
    : image_(image), alpha_(alpha), colours_(colours), channels_(ChannelsFor(image.model, alpha, colours)) {
  // Room for one full-width row, so Row's `count` must not exceed the page width.
  buffer_.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels_));
}

const std::uint8_t* PageRows::Row(int y, int first, int count) {
  const std::uint8_t* in =
      BitmapRow(image_, y) + static_cast<std::size_t>(first) * static_cast<std::size_t>(BytesPerPixel(image_));
  switch (image_.model) {
    case ColorSpaceModel::Gray:
      if (colours_ != ColourRows::Rgb) return in;
      for (int i = 0; i < count; ++i) std::fill_n(&buffer_[3 * static_cast<std::size_t>(i)], 3, in[i]);
      return buffer_.data();
    case ColorSpaceModel::CMYK:
      if (colours_ == ColourRows::AsStored) return in;
      CmykToRgb(in, buffer_.data(), count);
      return buffer_.data();
    case ColorSpaceModel::RGB:
      break;
  }
  if (image_.packedRgb) {
    // Opaque: every way of treating alpha leaves the colour as it is.
    if (alpha_ == AlphaRows::Drop) return in;
    RgbToOpaqueRgba(in, buffer_.data(), count);
    return buffer_.data();
  }
  switch (alpha_) {
    case AlphaRows::Drop:
      ArgbToPremultipliedRgb(in, buffer_.data(), count, false);
      break;
    case AlphaRows::Straight:
      ArgbToStraightRgb(in, buffer_.data(), count, true);
      break;
    case AlphaRows::MattedOnWhite:
      ArgbToMattedOnWhite(in, buffer_.data(), count);
      break;
  }
  return buffer_.data();
}

void LumaRow(const PageBitmap& image, int y, std::uint8_t* out) {
  const std::uint8_t* in = BitmapRow(image, y);
  switch (image.model) {
    case ColorSpaceModel::Gray:
      std::copy(in, in + image.width, out);
      return;
    case ColorSpaceModel::CMYK:
      for (int i = 0; i < image.width; ++i, in += 4) {
        std::uint8_t rgb[3];
        CmykToRgb(in, rgb, 1);
        out[i] = Luma(rgb[0], rgb[1], rgb[2]);
      }
      return;
    case ColorSpaceModel::RGB:
      if (image.packedRgb) {
        for (int i = 0; i < image.width; ++i, in += 3) out[i] = Luma(in[0], in[1], in[2]);
        return;
      }
      for (int i = 0; i < image.width; ++i, in += 4) {
        std::uint8_t rgba[4];
        // Matting comes first so that a fully transparent pixel (0, 0, 0, 0) counts as white, not
        // black.
        ArgbToMattedOnWhite(in, rgba, 1);
        out[i] = Luma(rgba[0], rgba[1], rgba[2]);
      }
      return;
  }
}

void SwapRedAndBlue(const std::uint8_t* in, std::uint8_t* out, int pixels, int channels) {
  for (int i = 0; i < pixels; ++i, in += channels, out += channels) {
    // Red is saved before out[0] is overwritten, which lets `out` be `in`.
    const std::uint8_t red = in[0];
    out[0] = in[2];
    out[1] = in[1];
    out[2] = red;
    if (channels == 4) out[3] = in[3];
  }
}

void PackInkBits(const std::uint8_t* ink, int count, BitOrder order, std::uint8_t* out) {
  const bool msbFirst = order == BitOrder::MostSignificantFirst;
  // The loop can only set bits, so the bytes are cleared first. With 11 pixels there are 2 bytes,
  // and ink at pixel 10 sets 0x20 or 0x04 in the second, depending on the order.
  std::fill(out, out + (count + 7) / 8, 0);
  for (int i = 0; i < count; ++i) {
    if (ink[i] == 0) continue;
    const int bit = i % 8;
    out[i / 8] |= static_cast<std::uint8_t>(msbFirst ? 0x80u >> bit : 1u << bit);
  }
}

}  // namespace pictavel::platform
