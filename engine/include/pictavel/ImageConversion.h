// The request record that asks the engine to turn the pages of one PDF
// document into image files. It is a plain value record: callers fill one
// template per batch, copy it per document and pass the copy to
// ConvertPDFToImages, which reads it once and never writes to it. The
// progress and the output run are borrowed for the duration of the call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pictavel/ImageFormats.h"
#include "pictavel/PageSet.h"

namespace pictavel {

class OutputRun;

// Colour models of the written images. Stored settings keep the codes.
enum class ColorModel : std::int32_t {
  RGB = 1,
  CMYK = 2,
  Gray = 3,
};

// What PNG files are compressed for: the time it takes (the default), or
// the size of the file (about a sixth smaller on pages of text, at about
// twice the conversion time). The pixels are the same either way.
enum class PngCompression : std::int32_t {
  Fast = 0,
  Small = 1,
};

// The unit of ImageResizeOptions' width and height.
enum class SizeUnit : std::int32_t {
  Pixels = 2,
  Inches = 3,
  Centimetres = 4,
  Millimetres = 5,
  Points = 6,
};

// From the codes stored in settings files and menus: any code that names
// nothing falls back to what the engine has always done with it (RGB,
// inches; all pages in PageSet.h).
constexpr ColorModel ColorModelFromCode(std::int64_t code) {
  return code == 2 ? ColorModel::CMYK : code == 3 ? ColorModel::Gray : ColorModel::RGB;
}
constexpr SizeUnit SizeUnitFromCode(std::int64_t code) {
  return code >= 2 && code <= 6 ? static_cast<SizeUnit>(code) : SizeUnit::Inches;
}
// The stored code of a colour model, page range or size unit.
template <typename Code>
  requires std::is_enum_v<Code>
constexpr std::int32_t CodeOf(Code value) {
  return static_cast<std::int32_t>(value);
}

// The resolutions every front end accepts, in dots per inch.
constexpr std::int64_t kLowestResolution = 1;
constexpr std::int64_t kHighestResolution = 4608;
constexpr bool IsAcceptedResolution(std::int64_t dpi) {
  return dpi >= kLowestResolution && dpi <= kHighestResolution;
}

// Hears of each page as a worker takes it up, and answers whether the run
// should stop. Both are called from the engine's worker threads; an
// implementation that drives a user interface posts the report to its own
// thread without waiting.
class ConversionProgress {
 public:
  virtual ~ConversionProgress() = default;
  virtual bool IsCancelled() = 0;
  // The page's number as the output names it (offset when asked to be).
  virtual void PageStarted(std::int64_t pageNumber) = 0;
};

struct ImageConversionOptions {
  std::int64_t resolution = 0;  // dots per inch; 0 is treated as 72
  ImageType imageType{};
  ColorModel colorModel = ColorModel::RGB;
  double compressionQuality = 0.0;  // 0.0 to 1.0, lossy types only
  PngCompression pngCompression = PngCompression::Fast;
  std::optional<std::string> password;  // none fails encrypted documents
  PageSet pages;  // every page unless asked otherwise
};

struct ImageResizeOptions {
  double width = 0.0;   // 0: follows from the height
  double height = 0.0;  // 0: follows from the width
  SizeUnit sizeUnit = SizeUnit::Inches;
};

// Limits that keep one hostile page from holding the machine: a page that
// draws longer, or needs more memory inside the renderer, fails with that
// reason. 0 takes the default.
struct PageBudget {
  double seconds = 0.0;
  std::uint64_t memoryBytes = 0;
  // The page's bitmap: a page whose bitmap would be larger is drawn in
  // bands of rows that fit and streamed into its file, where the image type
  // allows.
  std::uint64_t bandMemoryBytes = 0;
};
constexpr double kDefaultPageSeconds = 120.0;
constexpr std::uint64_t kDefaultPageMemoryBytes = std::uint64_t{2} << 30;
constexpr std::uint64_t kDefaultBandMemoryBytes = std::uint64_t{256} << 20;

struct ImageConversion {
  bool resizeEnabled = false;
  bool offsetPageNumbers = false;
  bool overwriteExisting = false;
  ImageConversionOptions options;
  ImageResizeOptions resizeOptions;
  ConversionProgress* progress = nullptr;  // none: no reports, no cancel
  std::filesystem::path sourcePath;
  std::filesystem::path destinationFolder;
  std::optional<std::string> outputBaseName;  // none: the source's name
  // Files that no output may ever replace, beside the source itself: the
  // other documents of the same batch. Shared, as every document of a batch
  // carries the same list.
  std::shared_ptr<const std::vector<std::filesystem::path>> protectedFiles;
  // Shared by every document of one run (OutputRun.h): a file the run has
  // published is never replaced by it, and folders it holds stay the ones
  // it writes into. None: the document is a run of its own.
  OutputRun* outputRun = nullptr;
  PageBudget pageBudget;
};

// Why a page was not written.
struct PageFailure {
  std::int64_t pageNumber = 0;
  std::string reason;
};

// What became of one request.
struct ConversionReport {
  // The request was carried out and every page handed out was written (a
  // cancel hands out no more pages: see `cancelled`).
  bool converted = false;
  // Set when the document could not be converted at all (it did not open,
  // no password fitted, its output cannot be written, ...).
  std::string documentFailure;
  bool repaired = false;       // the file was damaged and has been repaired
  bool cancelled = false;      // the run stopped for a cancel
  std::int64_t pageCount = 0;  // pages the document claims
  // The pages the run was planned for, and those asked for that the
  // document does not have. A request that names none of its pages fails.
  PagePlan plan;
  std::int64_t pagesWritten = 0;
  std::vector<std::int64_t> writtenPages;  // in page order
  std::vector<PageFailure> failedPages;    // in page order
};

}  // namespace pictavel
