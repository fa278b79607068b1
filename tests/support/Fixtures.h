// Small helpers for engine tests: temporary folders, hand-made PDFs and an
// image reader that does not go through the engine's writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

struct FixturePage {
  FixturePage() = default;
  // The common four; `extra` stays empty unless given.
  FixturePage(std::string media, std::string crop, int rotation, std::string drawing, std::string more = {})
      : mediaBox(std::move(media)), cropBox(std::move(crop)), rotate(rotation), content(std::move(drawing)),
        extra(std::move(more)) {}

  std::string mediaBox = "0 0 612 792";  // none when empty
  std::string cropBox;  // none when empty
  int rotate = 0;
  std::string content = "0 0 1 rg 72 72 144 144 re f";  // a blue square
  std::string extra;  // more entries of the page dictionary
};

// A page whose drawing takes minutes and a lot of memory at any
// resolution: hundreds of thousands of page-sized fills.
FixturePage HeavyPage();

// Writes a well-formed PDF with the given pages.
void WritePdf(const std::filesystem::path& path, const std::vector<FixturePage>& pages);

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
