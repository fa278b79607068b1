#include "formats/ColourProfiles.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/io/ByteSink.h"

namespace pictavel::platform {
namespace {

struct Xyz {
  double x, y, z;
};

// The PCS is D50; the sRGB primaries are adapted to it from D65 with the
// Bradford transform, as the sRGB profiles everyone ships carry them.
constexpr Xyz kD50 = {0.9642, 1.0, 0.8249};
constexpr Xyz kRed = {0.436066, 0.222488, 0.013916};
constexpr Xyz kGreen = {0.385147, 0.716873, 0.097076};
constexpr Xyz kBlue = {0.143066, 0.060608, 0.714096};

// Version 2.1: some browsers still pass over version 4 profiles.
constexpr std::uint32_t kVersion = 0x02100000;
// A fixed creation date, so a page's file is the same from run to run.
constexpr std::array<unsigned, 6> kCreated = {2024, 1, 1, 0, 0, 0};
// 256 points of the curve, linearly interpolated by readers, stay within a
// hundredth of an 8-bit level of the exact sRGB curve.
constexpr int kCurvePoints = 256;

constexpr std::uint32_t Signature(std::string_view four) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[3]));
}

std::uint32_t S15Fixed16(double value) { return static_cast<std::uint32_t>(std::lround(value * 65536.0)); }

// sRGB's decoding curve: a straight segment near black, then the 2.4 power.
double SrgbToLinear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// A tag's data: its type's signature, four reserved bytes, then what
// `fill` puts in.
template <typename Fill>
std::vector<std::uint8_t> TagData(std::string_view type, Fill&& fill) {
  std::vector<std::uint8_t> tag;
  ByteSink sink(tag);
  sink.U32BE(Signature(type));
  sink.U32BE(0);
  fill(sink);
  return tag;
}

void NulTerminated(ByteSink& sink, std::string_view text) {
  for (const char c : text) sink.U8(static_cast<unsigned char>(c));
  sink.U8(0);
}

std::vector<std::uint8_t> XyzTag(const Xyz& value) {
  return TagData("XYZ ", [&](ByteSink& sink) {
    for (const double component : {value.x, value.y, value.z}) sink.U32BE(S15Fixed16(component));
  });
}

std::vector<std::uint8_t> CurveTag() {
  return TagData("curv", [](ByteSink& sink) {
    sink.U32BE(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
      const double linear = SrgbToLinear(static_cast<double>(i) / (kCurvePoints - 1));
      sink.U16BE(static_cast<unsigned>(std::lround(linear * 65535.0)));
    }
  });
}

// textDescriptionType: the ASCII text, then empty Unicode and Macintosh
// versions (the latter a fixed 67 bytes).
std::vector<std::uint8_t> DescriptionTag(std::string_view text) {
  return TagData("desc", [&](ByteSink& sink) {
    sink.U32BE(static_cast<std::uint32_t>(text.size() + 1));
    NulTerminated(sink, text);
    sink.U32BE(0);  // Unicode language
    sink.U32BE(0);  // Unicode count
    sink.U16BE(0);  // ScriptCode code
    sink.U8(0);     // ScriptCode count
    sink.Zeros(67);
  });
}

std::vector<std::uint8_t> TextTag(std::string_view text) {
  return TagData("text", [&](ByteSink& sink) { NulTerminated(sink, text); });
}

struct Tag {
  std::uint32_t signature;
  // Tags naming the same data share one copy of it.
  const std::vector<std::uint8_t>* data;
};

std::vector<std::uint8_t> Profile(std::string_view colourSpace, const std::vector<Tag>& tags) {
  std::vector<std::uint8_t> profile;
  ByteSink sink(profile);
  sink.U32BE(0);  // the size, filled in at the end
  sink.U32BE(0);  // no preferred CMM
  sink.U32BE(kVersion);
  sink.U32BE(Signature("mntr"));
  sink.U32BE(Signature(colourSpace));
  sink.U32BE(Signature("XYZ "));
  for (const unsigned field : kCreated) sink.U16BE(field);
  sink.U32BE(Signature("acsp"));
  sink.Zeros(4 + 4 + 4 + 4 + 8);  // platform, flags, manufacturer, model, attributes
  sink.U32BE(0);                  // perceptual
  sink.U32BE(S15Fixed16(kD50.x));
  sink.U32BE(S15Fixed16(kD50.y));
  sink.U32BE(S15Fixed16(kD50.z));
  sink.Zeros(4 + 16 + 28);  // creator, profile ID (may be zero), reserved
  sink.U32BE(static_cast<std::uint32_t>(tags.size()));
  const std::size_t table = profile.size();
  sink.Zeros(12 * tags.size());
  std::vector<std::pair<const std::vector<std::uint8_t>*, std::uint32_t>> placed;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::uint32_t offset = 0;
    for (const auto& [data, at] : placed) {
      if (data == tags[i].data) offset = at;
    }
    if (offset == 0) {
      offset = static_cast<std::uint32_t>(profile.size());
      sink.Bytes(*tags[i].data);
      sink.Zeros((4 - profile.size() % 4) % 4);  // every tag starts on a 4-byte boundary
      placed.emplace_back(tags[i].data, offset);
    }
    sink.PatchU32BE(table + 12 * i, tags[i].signature);
    sink.PatchU32BE(table + 12 * i + 4, offset);
    sink.PatchU32BE(table + 12 * i + 8, static_cast<std::uint32_t>(tags[i].data->size()));
  }
  sink.PatchU32BE(0, static_cast<std::uint32_t>(profile.size()));
  return profile;
}

constexpr std::string_view kCopyright = "No copyright, use freely";

std::vector<std::uint8_t> MakeSrgbProfile() {
  const auto description = DescriptionTag("sRGB");
  const auto copyright = TextTag(kCopyright);
  const auto white = XyzTag(kD50);
  const auto red = XyzTag(kRed);
  const auto green = XyzTag(kGreen);
  const auto blue = XyzTag(kBlue);
  const auto curve = CurveTag();
  return Profile("RGB ", {{Signature("desc"), &description},
                          {Signature("cprt"), &copyright},
                          {Signature("wtpt"), &white},
                          {Signature("rXYZ"), &red},
                          {Signature("gXYZ"), &green},
                          {Signature("bXYZ"), &blue},
                          {Signature("rTRC"), &curve},
                          {Signature("gTRC"), &curve},
                          {Signature("bTRC"), &curve}});
}

std::vector<std::uint8_t> MakeGrayProfile() {
  const auto description = DescriptionTag("Gray, sRGB tone curve");
  const auto copyright = TextTag(kCopyright);
  const auto white = XyzTag(kD50);
  const auto curve = CurveTag();
  return Profile("GRAY", {{Signature("desc"), &description},
                          {Signature("cprt"), &copyright},
                          {Signature("wtpt"), &white},
                          {Signature("kTRC"), &curve}});
}

}  // namespace

std::span<const std::uint8_t> SrgbProfile() {
  static const std::vector<std::uint8_t> profile = MakeSrgbProfile();
  return profile;
}

std::span<const std::uint8_t> SrgbGrayProfile() {
  static const std::vector<std::uint8_t> profile = MakeGrayProfile();
  return profile;
}

std::span<const std::uint8_t> ProfileFor(ColorSpaceModel model) {
  switch (model) {
    case ColorSpaceModel::RGB: return SrgbProfile();
    case ColorSpaceModel::Gray: return SrgbGrayProfile();
    case ColorSpaceModel::CMYK: break;
  }
  return {};
}

}  // namespace pictavel::platform
