// Shared pieces of the tests of pages drawn in bands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Convert.h"

namespace banding {

// Lines, curves and fills that meet band edges at every slant.
inline const char* const kVectorContent =
    "0 0 1 rg 72 72 144 144 re f\n"
    "1 0 0 RG 5 w 50 700 m 550 100 l S\n"
    "0 0.6 0 rg 306 396 m 406 396 l 406 451 361 496 306 496 c 251 496 206 451 206 396 c 206 341 251 296 306 296 c f\n"
    "0.2 g 1 w 72 600 m 540 620 l 300 760 l h S\n";

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converts page 1 of `pdf` whole and in bands of about `budget` bytes, into
// folders "whole" and "bands" under `dir`.
struct TwoWays {
  std::filesystem::path whole;
  std::filesystem::path bands;
};
inline TwoWays ConvertTwoWays(const std::filesystem::path& pdf, const std::filesystem::path& dir, pictavel::ImageType type, std::int64_t dpi,
                       std::uint64_t budget, pictavel::ColorModel colorModel = pictavel::ColorModel::RGB) {
  TwoWays out{dir / "whole", dir / "bands"};
  for (const std::filesystem::path& folder : {out.whole, out.bands}) {
    std::filesystem::create_directories(folder);
    fixtures::Request request(pdf, folder, type, dpi);
    request.Pages(pictavel::PageRange::OnePage, 1, 1);
    request.record.options.colorModel = colorModel;
    if (folder == out.bands) request.record.pageBudget.bandMemoryBytes = budget;
    EXPECT_EQ(request.Run(), 1) << pdf << " into " << folder;
  }
  return out;
}

inline std::filesystem::path OnlyFile(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  EXPECT_EQ(files.size(), 1u) << folder;
  return files.empty() ? std::filesystem::path() : files.front();
}

}  // namespace banding
