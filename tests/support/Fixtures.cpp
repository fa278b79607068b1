/*
 * Gives tests scratch folders, a costly page and decoded pictures to compare. MutoolDraw renders a
 * PDF page to a temporary PNG and passes it to ReadImage, so a reference rendering and a converted
 * file arrive in the same form. Both return nullopt on failure.
 */
#include "support/Fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <random>

extern "C" {
#include <mupdf/fitz.h>
}

namespace fs = std::filesystem;

namespace fixtures {

fs::path Corpus(const std::string& name) { return fs::path(PICTAVEL_CORPUS_DIR) / name; }

TempDir::TempDir() {
  std::random_device random;
  path_ = fs::temp_directory_path() / ("pictavel-test-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

FixturePage HeavyPage() {
  FixturePage page;
  page.content.clear();
  // Even steps paint blue and odd ones red, so the last fill, 399999, leaves the page red.
  for (int i = 0; i < 400000; ++i) page.content += i % 2 ? "1 0 0 rg 0 0 612 792 re f\n" : "0 0 1 rg 0 0 612 792 re f\n";
  return page;
}

std::optional<DecodedImage> ReadImage(const fs::path& path) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) return std::nullopt;
  DecodedImage result;
  // fz_try is built on setjmp, so locals changed inside it must be volatile to be readable after
  // an error. Starting at null lets the drops below run whichever step failed.
  fz_image* volatile image = nullptr;
  fz_pixmap* volatile pixmap = nullptr;
  fz_pixmap* volatile rgb = nullptr;
  volatile int ok = 0;
  const std::string file = path.string();
  fz_try(ctx) {
    image = fz_new_image_from_file(ctx, file.c_str());
    pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    rgb = fz_convert_pixmap(ctx, pixmap, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
    ok = 1;
  }
  fz_catch(ctx) { ok = 0; }
  if (ok) {
    result.width = rgb->w;
    result.height = rgb->h;
    // Taken from the pixmap before conversion: a gray file reports 1 although its samples are RGB.
    result.components = fz_colorspace_n(ctx, pixmap->colorspace);
    result.alpha = rgb->alpha != 0;
    const int n = rgb->n;
    result.samples.reserve(static_cast<std::size_t>(rgb->w) * rgb->h * n);
    for (int y = 0; y < rgb->h; ++y) {
      // Rows are copied by stride, which may exceed the pixel bytes, so the result is tightly
      // packed.
      const unsigned char* row = rgb->samples + static_cast<std::size_t>(y) * rgb->stride;
      result.samples.insert(result.samples.end(), row, row + static_cast<std::size_t>(rgb->w) * n);
    }
  }
  fz_drop_pixmap(ctx, rgb);
  fz_drop_pixmap(ctx, pixmap);
  fz_drop_image(ctx, image);
  // Goes last, since the other drops need the context.
  fz_drop_context(ctx);
  if (!ok) return std::nullopt;
  return result;
}

std::optional<DecodedImage> MutoolDraw(const fs::path& pdf, int page, int dpi, const fs::path& workDir) {
  const fs::path out = workDir / ("mutool-" + std::to_string(page) + ".png");
  const std::string command = "mutool draw -q -r " + std::to_string(dpi) + " -c rgb -o '" + out.string() + "' '" +
                              pdf.string() + "' " + std::to_string(page) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  auto image = ReadImage(out);
  // The PNG is removed whether or not it could be decoded.
  fs::remove(out);
  return image;
}

}  // namespace fixtures
