// One input through the engine's document entry, for libFuzzer and for the
// replay of regression inputs alike: the bytes become a PDF file, and one
// page of it (two for the multi-page TIFF) is converted at a small size into
// an image type chosen from the bytes, within tight page limits. Beyond
// crashes and sanitizer reports, a run that breaks the engine's own promises
// aborts: a limit that did not hold, a success without its file, or a
// temporary file left behind.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "pictavel/ConvertPDFToImages.h"
#include "pdf/MupdfContext.h"

namespace fs = std::filesystem;

namespace {

// The page limits of every input: small enough that an iteration stays
// short under the sanitizers, large enough for ordinary pages.
constexpr double kPageSeconds = 2.0;
constexpr std::uint64_t kPageMemoryBytes = std::uint64_t{128} << 20;
// Forces the banded path on the pages that pick it.
constexpr std::uint64_t kTinyBandBytes = std::uint64_t{64} << 10;
// Opening, planning and encoding are not all under the page deadline; a
// run this long means some stage has no limit at all.
constexpr double kRunSecondsAllowed = 10 * kPageSeconds;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "pdf fuzz entry: %s\n", what.c_str());
  std::abort();
}

// A folder on a memory file system when there is one, made once per
// process and removed at exit; emptied after every input.
class Scratch {
 public:
  Scratch() {
    std::error_code error;
    fs::path base = "/dev/shm";
    if (access(base.c_str(), W_OK) != 0) base = fs::temp_directory_path(error);
    std::string pattern = (base / "pictavel-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Broken("cannot make a scratch folder in " + base.string());
    root_ = pattern;
    input_ = root_ / "input.pdf";
    output_ = root_ / "out";
    fs::create_directory(output_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& input() const { return input_; }
  const fs::path& output() const { return output_; }

  void Empty() {
    std::error_code error;
    fs::remove(input_, error);
    for (const auto& entry : fs::directory_iterator(output_)) fs::remove_all(entry.path(), error);
  }

 private:
  fs::path root_;
  fs::path input_;
  fs::path output_;
};

Scratch& TheScratch() {
  static Scratch scratch = [] {
    // One page at a time on the calling thread: the same input takes the
    // same path every time.
    pictavel::SetPageWorkerCount(1);
    return Scratch();
  }();
  return scratch;
}

std::vector<pictavel::ImageType> WritableTypes() {
  std::vector<pictavel::ImageType> types;
  for (const pictavel::ImageFormat& format : pictavel::ImageFormats()) {
    if (pictavel::CanWriteImageType(format.type)) types.push_back(format.type);
  }
  return types;
}

// FNV-1a: every byte of the input takes part in the choice, so mutations
// move an input across the types and settings.
std::uint64_t Hash(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

struct Choice {
  pictavel::ImageConversion request;
  std::string password;
};

void Choose(std::uint64_t h, Choice& choice) {
  static const std::vector<pictavel::ImageType> types = WritableTypes();
  pictavel::ImageConversion& request = choice.request;
  pictavel::ImageConversionOptions& options = request.options;
  options.imageType = types[h % types.size()];
  h /= types.size();
  options.colorModel = pictavel::ColorModelFromCode(static_cast<std::int64_t>(1 + h % 3));
  h /= 3;
  options.compressionQuality = static_cast<double>(h % 101) / 100.0;
  h /= 101;
  options.resolution = 72;
  // Fitting the page into a box of a few hundred pixels keeps the bitmap
  // small whatever size and UserUnit the page claims.
  request.resizeEnabled = true;
  request.resizeOptions = {static_cast<double>(16 + h % 241), static_cast<double>(16 + (h >> 8) % 241),
                           pictavel::SizeUnit::Pixels};
  h >>= 16;
  if (options.imageType == pictavel::ImageType::MultiPageTIFF) {
    options.pages = pictavel::PageSet::Clamped(pictavel::PageRange::Range, 1, 2);
  } else {
    const auto page = static_cast<std::int64_t>(1 + h % 3);
    options.pages = pictavel::PageSet::Clamped(pictavel::PageRange::OnePage, page, page);
  }
  h /= 3;
  request.pageBudget.seconds = kPageSeconds;
  request.pageBudget.memoryBytes = kPageMemoryBytes;
  request.pageBudget.bandMemoryBytes = h % 2 ? kTinyBandBytes : 0;
  h /= 2;
  // Encrypted inputs try the empty password, then one that opens none.
  choice.password = h % 2 ? "" : "fuzz";
  options.password = choice.password;
}

void CheckOutputs(const fs::path& folder, pictavel::ImageType type, bool converted,
                  const pictavel::ConversionReport& report) {
  std::int64_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) Broken("a temporary file stayed behind: " + name);
    if (!entry.is_regular_file()) Broken("not a plain file among the outputs: " + name);
    if (entry.file_size() == 0) Broken("an empty output file: " + name);
    ++files;
  }
  // A document without pages has nothing to convert; the engine answers
  // that with success and no file, and its callers tell the user.
  if (converted && files == 0 && report.pageCount > 0) Broken("converted without an output file");
  const bool onePerPage = type != pictavel::ImageType::MultiPageTIFF || report.plan.Count() == 1;
  const std::int64_t expected = onePerPage ? report.pagesWritten : (report.pagesWritten > 0 ? 1 : 0);
  if (files != expected) {
    Broken(std::to_string(files) + " files for " + std::to_string(report.pagesWritten) + " pages written");
  }
  if (!converted && report.documentFailure.empty() && report.failedPages.empty() && !report.cancelled) {
    Broken("failed without a reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& scratch = TheScratch();
  {
    std::ofstream file(scratch.input(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) Broken("cannot write the input file");
  }
  Choice choice;
  Choose(Hash(data, size), choice);
  const fs::path source = scratch.input();
  const fs::path destination = scratch.output();
  choice.request.sourcePath = source;
  choice.request.destinationFolder = destination;

  const auto start = std::chrono::steady_clock::now();
  const pictavel::ConversionReport report = pictavel::ConvertPDFToImages(choice.request);
  const bool converted = report.converted;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (took.count() > kRunSecondsAllowed) {
    Broken("type " + std::to_string(pictavel::CodeOf(choice.request.options.imageType)) + " took " + std::to_string(took.count()) +
           " s under a page limit of " + std::to_string(kPageSeconds) + " s");
  }
  CheckOutputs(destination, choice.request.options.imageType, converted, report);
  scratch.Empty();
  // The renderer's caches outlive the document; emptied, every input starts
  // alike and memory that grows across inputs is a leak.
  pictavel::platform::DropRendererCaches();
  return 0;
}
