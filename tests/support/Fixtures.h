// Small helpers for engine tests: temporary folders, hand-made PDFs and an
// image reader that does not go through the engine's writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/PdfWriter.h"

namespace fixtures {

std::filesystem::path Corpus(const std::string& name);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  // Names of the plain files inside, sorted; temporaries included.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
};

// A page whose drawing takes minutes and a lot of memory at any
// resolution: hundreds of thousands of page-sized fills.
FixturePage HeavyPage();

struct DecodedImage {
  int width = 0;
  int height = 0;
  int components = 0;  // colour components, alpha excluded
  bool alpha = false;
  std::vector<std::uint8_t> samples;  // RGB after decoding, n = 3 (+1 with alpha)
};

// Decodes PNG, JPEG or TIFF with the renderer's own image decoders, which
// share no code with our writers.
std::optional<DecodedImage> ReadImage(const std::filesystem::path& path);

// Renders a page with the `mutool draw` command into an RGB PNG.
std::optional<DecodedImage> MutoolDraw(const std::filesystem::path& pdf, int page, int dpi,
                                       const std::filesystem::path& workDir);

}  // namespace fixtures
