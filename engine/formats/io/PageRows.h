// Page rows in the channel layouts of the writers without a codec library:
// one row at a time into a small buffer, never a copy of the whole page.
#pragma once

#include <cstdint>
#include <vector>

#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// How an RGB page's alpha reaches a writer.
enum class AlphaRows {
  Drop,           // R G B: the premultiplied colour, i.e. composited over black
  Straight,       // R G B A with the colour un-premultiplied
  MattedOnWhite,  // R G B A with the colour composited over white
};

// True when an RGB page has a pixel that is not fully opaque. Pages are drawn
// on opaque white, so usually false: an alpha channel that is 255 everywhere
// tells a reader nothing, while dropping a real one would lose the page's
// transparency. Gray and CMYK pages have no alpha.
bool NeedsAlphaChannel(const PageBitmap& image);

// Which colour models a writer takes as they are; the others become RGB.
enum class ColourRows {
  AsStored,   // gray, RGB and CMYK (C M Y K as stored)
  GrayOrRgb,  // gray and RGB
  Rgb,        // RGB only
};

class PageRows {
 public:
  // Gray rows have 1 channel, CMYK rows 4, RGB rows 3, or 4 unless `alpha`
  // is Drop.
  PageRows(const PageBitmap& image, AlphaRows alpha, ColourRows colours);
  // CMYK kept (AsStored) or made RGB (GrayOrRgb).
  PageRows(const PageBitmap& image, AlphaRows alpha, bool keepCmyk)
      : PageRows(image, alpha, keepCmyk ? ColourRows::AsStored : ColourRows::GrayOrRgb) {}

  int Channels() const { return channels_; }

  // `count` pixels of row `y` from pixel `first` on, interleaved. Valid until
  // the next call.
  const std::uint8_t* Row(int y, int first, int count);
  const std::uint8_t* Row(int y) { return Row(y, 0, image_.width); }

 private:
  const PageBitmap& image_;
  AlphaRows alpha_;
  ColourRows colours_;
  int channels_;
  std::vector<std::uint8_t> buffer_;
};

// Row `y` as 8-bit luma (ITU-R BT.601 weights) of the page composited over
// white, for the one-bit writers whose background is white paper.
void LumaRow(const PageBitmap& image, int y, std::uint8_t* out);

// R G B (A) -> B G R (A), the order of the little-endian formats. `out`
// may be `in`.
void SwapRedAndBlue(const std::uint8_t* in, std::uint8_t* out, int pixels, int channels);

// One-bit rows: `ink` holds 1 for a black pixel and 0 for white; `out` gets
// (count + 7) / 8 bytes, 1 bits black, the last byte padded with white.
enum class BitOrder { MostSignificantFirst, LeastSignificantFirst };
void PackInkBits(const std::uint8_t* ink, int count, BitOrder order, std::uint8_t* out);

}  // namespace pictavel::platform
