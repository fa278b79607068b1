// Renders every page of the given PDFs the way pictavel-convert does, but
// drops the bitmaps instead of encoding them: the time left is the floor
// under any conversion.
//
//   pictavel-render-only [-r DPI] [-t TYPE] [-c rgb|gray] FILE...
//
// TYPE is the type's code; the pages are drawn as its writer takes them.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "pictavel/ConvertPDFToImages.h"
#include "convert/DrawOnly.h"

int main(int argc, char** argv) {
  long dpi = 150;
  int type = pictavel::CodeOf(pictavel::ImageType::PNG);
  pictavel::ColorModel color = pictavel::ColorModel::RGB;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; first += 2) {
    if (first + 1 >= argc) return 2;
    if (std::strcmp(argv[first], "-r") == 0) dpi = std::strtol(argv[first + 1], nullptr, 10);
    else if (std::strcmp(argv[first], "-t") == 0) type = static_cast<int>(std::strtol(argv[first + 1], nullptr, 10));
    else if (std::strcmp(argv[first], "-c") == 0 && std::strcmp(argv[first + 1], "gray") == 0) color = pictavel::ColorModel::Gray;
    else if (std::strcmp(argv[first], "-c") == 0 && std::strcmp(argv[first + 1], "rgb") == 0) color = pictavel::ColorModel::RGB;
    else return 2;
  }
  // Page memory as pictavel-convert keeps it (cli/main.cpp): one arena,
  // freed blocks up to 32 MB reused, 64 MB kept before trimming. Without
  // these the floor would fault in every page afresh and stand higher than
  // the converter's own drawing.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  pictavel::KeepPageMemoryBetweenConversions();
  const std::filesystem::path nowhere = std::filesystem::temp_directory_path();
  const std::string password;
  int failures = 0;
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path source = argv[i];
    pictavel::ImageConversion request;
    request.options.imageType = static_cast<pictavel::ImageType>(type);
    request.options.resolution = dpi;
    request.options.colorModel = color;
    request.options.compressionQuality = 0.8;
    request.options.password = password;
    request.sourcePath = source;
    request.destinationFolder = nowhere;
    if (!pictavel::DrawPagesOnly(request).converted) {
      std::fprintf(stderr, "failed: %s\n", argv[i]);
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
