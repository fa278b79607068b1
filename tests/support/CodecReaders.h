// Reading encoded images back for the codec tests, straight through libjpeg,
// libpng and libtiff (none of the engine's own code), plus small synthetic
// page bitmaps that own their pixels.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pictavel/PageBitmap.h"

namespace codec_readers {

// A page bitmap with its own storage; rows may be padded beyond the pixels.
struct OwnedBitmap {
  std::vector<std::uint8_t> bytes;
  pictavel::platform::PageBitmap bitmap;

  // Every pixel set to `pixel` (BytesPerPixel(model) bytes).
  OwnedBitmap(pictavel::platform::ColorSpaceModel model, int width, int height, const std::vector<std::uint8_t>& pixel,
              std::size_t rowPadding = 0);
  std::uint8_t* Pixel(int x, int y);
  void SetPixel(int x, int y, const std::vector<std::uint8_t>& pixel);
};

struct JpegReadBack {
  int width = 0;
  int height = 0;
  int components = 0;      // as decoded: 3 RGB, 1 gray, 4 CMYK as stored
  int jpegColorSpace = 0;  // J_COLOR_SPACE of the file
  bool sawJfif = false;
  bool sawAdobe = false;
  int densityUnit = 0;
  int xDensity = 0;
  int yDensity = 0;
  std::array<unsigned, 64> lumaQuantTable{};
  std::vector<std::uint8_t> samples;
};
std::optional<JpegReadBack> ReadJpeg(const std::vector<std::uint8_t>& bytes);
// The libjpeg quality (1..100) whose luminance table this is; 0 for none.
int JpegQualityOf(const std::array<unsigned, 64>& lumaQuantTable);

struct PngReadBack {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = 0;  // PNG_COLOR_TYPE_*
  bool hasPhys = false;
  std::uint32_t physX = 0;
  std::uint32_t physY = 0;
  int physUnit = 0;
  int channels = 0;
  std::vector<std::uint8_t> samples;  // as stored: gray, RGB or RGBA (straight)
};
std::optional<PngReadBack> ReadPng(const std::vector<std::uint8_t>& bytes);

struct TiffPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitsPerSample = 0;
  int samplesPerPixel = 0;
  int photometric = 0;
  int compression = 0;
  int planar = 0;
  int orientation = 0;
  std::optional<std::uint32_t> subfileType;
  std::optional<std::array<int, 2>> pageNumber;
  std::vector<int> extraSamples;
  std::optional<int> inkSet;
  std::optional<float> xResolution;
  std::optional<float> yResolution;
  int resolutionUnit = 0;
  std::uint32_t rowsPerStrip = 0;
  std::vector<std::uint8_t> samples;  // packed rows as stored
};
// Every directory of the file, in order; nullopt when libtiff cannot read it.
std::optional<std::vector<TiffPage>> ReadTiff(const std::filesystem::path& path);

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Runs a command and returns its standard output (nullopt when it fails).
std::optional<std::string> RunCommand(const std::string& command);

}  // namespace codec_readers
