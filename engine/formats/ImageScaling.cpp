/*
 * Resizes page bitmaps into premultiplied A R G B, either filling a given target or centred in a
 * transparent square. Each axis gets its own weight table, by area when shrinking and by linear
 * interpolation otherwise, so a page may shrink one way and grow the other. Source rows are
 * converted, scaled across into floats and then blended downwards; rounding to bytes waits until
 * the end. Averaging premultiplied values keeps fully transparent pixels from tinting their
 * neighbours. The square version works out a position inside its own buffer and leaves the scaling
 * to the general one.
 */
#include "formats/ImageScaling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "formats/io/BitmapRows.h"

namespace pictavel::platform {
namespace {

constexpr int kChannels = 4;  // A R G B

// For every target index along one axis, the run of source indices it reads
// and their weights (which sum to 1). Runs have at most `stride` entries.
struct AxisWeights {
  // Room per target index, not entries in use: `count` says how many are valid. For the vertical
  // axis it is also the depth of the row ring.
  int stride = 0;
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // target index i at i * stride
};

// Exact in integers: target pixel i covers source [i * S / T, (i + 1) * S / T),
// measured here in units of 1 / T.
AxisWeights AreaWeights(int sourceLength, int targetLength) {
  AxisWeights axis;
  const std::int64_t s = sourceLength;
  const std::int64_t t = targetLength;
  // The extra entry is for spans that begin inside a pixel. Going from 8 to 3, a span is 2.67
  // pixels long, yet the middle one, 2.67 to 5.33, touches four pixels: 2, 3, 4 and 5.
  axis.stride = static_cast<int>((s + t - 1) / t) + 1;
  axis.first.resize(targetLength);
  axis.count.resize(targetLength);
  axis.weights.assign(static_cast<std::size_t>(targetLength) * axis.stride, 0.0f);
  for (int i = 0; i < targetLength; ++i) {
    const std::int64_t start = i * s;
    const std::int64_t end = (i + 1) * s;
    const int first = static_cast<int>(start / t);
    const int last = static_cast<int>((end + t - 1) / t) - 1;
    axis.first[i] = first;
    axis.count[i] = last - first + 1;
    for (int p = first; p <= last; ++p) {
      // Going from 5 to 2, target 0 spans units 0 to 5 and source pixels are 2 units wide, so
      // pixels 0, 1 and 2 are covered by 2, 2 and 1 units and weigh 0.4, 0.4 and 0.2.
      const std::int64_t covered = std::min(end, (p + 1) * t) - std::max(start, p * t);
      axis.weights[static_cast<std::size_t>(i) * axis.stride + (p - first)] =
          static_cast<float>(static_cast<double>(covered) / static_cast<double>(s));
    }
  }
  return axis;
}

// Pixel centres line up: target centre i + 0.5 sits at source (i + 0.5) * step.
AxisWeights BilinearWeights(int sourceLength, int targetLength) {
  AxisWeights axis;
  const double step = static_cast<double>(sourceLength) / targetLength;
  axis.stride = 2;
  axis.first.resize(targetLength);
  axis.count.resize(targetLength);
  axis.weights.assign(static_cast<std::size_t>(targetLength) * axis.stride, 0.0f);
  for (int i = 0; i < targetLength; ++i) {
    // The clamp makes the outer targets repeat the edge pixel. Going from 2 to 4, the positions
    // -0.25, 0.25, 0.75 and 1.25 become 0, 0.25, 0.75 and 1.
    const double x = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(sourceLength - 1));
    const int left = static_cast<int>(x);
    const double fraction = x - left;
    float* w = &axis.weights[static_cast<std::size_t>(i) * axis.stride];
    axis.first[i] = left;
    // A position exactly on a pixel reads that pixel alone, which also keeps the last one from
    // reaching past the end.
    if (fraction > 0.0 && left + 1 < sourceLength) {
      axis.count[i] = 2;
      w[0] = static_cast<float>(1.0 - fraction);
      w[1] = static_cast<float>(fraction);
    } else {
      axis.count[i] = 1;
      w[0] = 1.0f;
    }
  }
  return axis;
}

// Equal lengths take the bilinear branch, where each position falls on a whole pixel with weight
// 1, so that axis is copied unchanged.
AxisWeights WeightsFor(int sourceLength, int targetLength) {
  return targetLength < sourceLength ? AreaWeights(sourceLength, targetLength)
                                     : BilinearWeights(sourceLength, targetLength);
}

// One source row as premultiplied A R G B bytes.
void ReadArgbRow(const PageBitmap& image, int row, std::uint8_t* out) {
  const std::uint8_t* in = BitmapRow(image, row);
  switch (image.model) {
    case ColorSpaceModel::RGB:
      if (image.packedRgb) {
        for (int i = 0; i < image.width; ++i, in += 3, out += kChannels) {
          out[0] = 255;
          std::memcpy(out + 1, in, 3);
        }
        return;
      }
      // Copied as it stands, so an unpacked source must already be premultiplied with alpha first.
      std::memcpy(out, in, static_cast<std::size_t>(image.width) * kChannels);
      return;
    case ColorSpaceModel::Gray:
      for (int i = 0; i < image.width; ++i, out += kChannels) {
        out[0] = 255;
        out[1] = out[2] = out[3] = in[i];
      }
      return;
    case ColorSpaceModel::CMYK:
      for (int i = 0; i < image.width; ++i, in += 4, out += kChannels) {
        out[0] = 255;
        CmykToRgb(in, out + 1, 1);
      }
      return;
  }
}

void ScaleRow(const std::uint8_t* argb, const AxisWeights& axis, float* out) {
  const int targetWidth = static_cast<int>(axis.first.size());
  for (int x = 0; x < targetWidth; ++x, out += kChannels) {
    const float* w = &axis.weights[static_cast<std::size_t>(x) * axis.stride];
    const std::uint8_t* in = argb + static_cast<std::size_t>(axis.first[x]) * kChannels;
    float sum[kChannels] = {};
    for (int k = 0; k < axis.count[x]; ++k, in += kChannels) {
      for (int c = 0; c < kChannels; ++c) sum[c] += w[k] * in[c];
    }
    std::copy(sum, sum + kChannels, out);
  }
}

std::uint8_t ToByte(float value, float ceiling) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, ceiling)));
}

// Source rows are scaled across once each and kept in a ring just deep enough
// for the rows one target row reads, so memory stays a few rows wide.
void Resample(const PageBitmap& source, const PageBitmap& target) {
  const AxisWeights across = WeightsFor(source.width, target.width);
  const AxisWeights down = WeightsFor(source.height, target.height);
  const std::size_t scaledRow = static_cast<std::size_t>(target.width) * kChannels;
  std::vector<std::uint8_t> argbRow(static_cast<std::size_t>(source.width) * kChannels);
  // Indexed by source row modulo the depth. Going from 5 rows to 2, the depth is 4: row 4
  // overwrites row 0, while row 2, which both target rows read, is still there.
  std::vector<float> ring(scaledRow * down.stride);
  std::vector<float> sum(scaledRow);
  int nextRow = 0;  // the next source row to scale across
  for (int y = 0; y < target.height; ++y) {
    const int first = down.first[y];
    const int count = down.count[y];
    // `nextRow` is never reset; this relies on `first` not decreasing from one target row to the
    // next.
    for (; nextRow < first + count; ++nextRow) {
      ReadArgbRow(source, nextRow, argbRow.data());
      ScaleRow(argbRow.data(), across, &ring[(nextRow % down.stride) * scaledRow]);
    }
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = &down.weights[static_cast<std::size_t>(y) * down.stride];
    for (int k = 0; k < count; ++k) {
      const float* row = &ring[((first + k) % down.stride) * scaledRow];
      for (std::size_t i = 0; i < scaledRow; ++i) sum[i] += w[k] * row[i];
    }
    std::uint8_t* out = target.data + static_cast<std::size_t>(y) * target.bytesPerRow;
    for (std::size_t i = 0; i < scaledRow; i += kChannels) {
      const std::uint8_t alpha = ToByte(sum[i], 255.0f);
      out[i] = alpha;
      // Rounding must not leave a colour above its alpha.
      for (int c = 1; c < kChannels; ++c) out[i + c] = ToByte(sum[i + c], alpha);
    }
  }
}

}  // namespace

// The target needs four bytes per pixel. Its struct is const, but the pixels behind `data` are
// overwritten.
bool ScaleBitmap(const PageBitmap& source, const PageBitmap& target) {
  if (!IsReadableBitmap(source) || !IsReadableBitmap(target) || target.model != ColorSpaceModel::RGB) return false;
  try {
    Resample(source, target);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool FitIntoSquare(const PageBitmap& source, int side, ArgbImage& out) {
  if (side <= 0 || !IsReadableBitmap(source)) return false;
  const bool wide = source.width >= source.height;
  const double aspect = wide ? static_cast<double>(source.height) / source.width
                             : static_cast<double>(source.width) / source.height;
  // At least one pixel, since a 1000 × 1 page in a square of 16 would round to height 0.
  const int shortSide = std::max(1, static_cast<int>(std::lround(side * aspect)));
  const int width = wide ? side : shortSide;
  const int height = wide ? shortSide : side;
  const std::size_t bytesPerRow = static_cast<std::size_t>(side) * kChannels;
  try {
    out.pixels.assign(bytesPerRow * side, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // This view points into `out.pixels`, so it holds only while that vector keeps its buffer.
  out.bitmap = PageBitmap{out.pixels.data(), side, side, bytesPerRow, ColorSpaceModel::RGB};
  // A 600 × 800 page in a square of 256 becomes 192 × 256 and starts 32 pixels in. An odd
  // remainder leaves the wider band at the right or bottom.
  const std::size_t offset = static_cast<std::size_t>((side - height) / 2) * bytesPerRow +
                             static_cast<std::size_t>((side - width) / 2) * kChannels;
  // Keeps the square's row stride, so each row steps over the side bands and leaves their zero
  // bytes, which are transparent, untouched.
  const PageBitmap inner{out.pixels.data() + offset, width, height, bytesPerRow, ColorSpaceModel::RGB};
  return ScaleBitmap(source, inner);
}

}  // namespace pictavel::platform
