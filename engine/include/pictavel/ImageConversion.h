// The request record that asks the engine to turn the pages of one PDF
// document into image files. It is a plain value record: callers fill one
// template per batch, copy it per document and pass the copy to
// ConvertPDFToImages, which reads it once and never writes to it. Every
// pointer in it is borrowed from the caller for the duration of the call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pictavel/ImageFormats.h"

namespace pictavel {

class OutputRun;

// Colour models; any other value is handled as RGB.
enum ColorModelCode : std::int32_t {
  kColorModelRGB = 1,
  kColorModelCMYK = 2,
  kColorModelGray = 3,
};

// Page-range types; any other value is handled as all pages.
enum PageRangeTypeCode : std::int32_t {
  kPageRangeAll = 0,
  kPageRangeOnePage = 1,
  kPageRangeRange = 2,
};

// Size units of ImageResizeOptions; any other value is handled as inches.
enum SizeUnitCode : std::int32_t {
  kSizeUnitPixels = 2,
  kSizeUnitInches = 3,
  kSizeUnitCentimetres = 4,
  kSizeUnitMillimetres = 5,
  kSizeUnitPoints = 6,
};

// Receives page reports and answers the cancel query while a conversion
// runs. Both are called from the engine's worker threads; an implementation
// that drives a user interface posts the report to its own thread without
// waiting.
class ProgressTarget {
 public:
  virtual ~ProgressTarget() = default;
  virtual bool isConversionCancelled() = 0;
  virtual void UpdatePageProgressStatus(std::int64_t pageNumber) = 0;
};

// The one-argument message sent to the target with the page number.
using ProgressSelector = void (ProgressTarget::*)(std::int64_t);

struct ImageConversionOptions {
  std::int64_t resolution = 0;  // dots per inch; 0 is treated as 72
  ImageType imageType{};
  std::int32_t colorModel = 0;
  double compressionQuality = 0.0;  // 0.0 to 1.0, lossy types only
  const std::string* password = nullptr;  // none fails encrypted documents
  std::int32_t pageRangeType = 0;
  std::int64_t pageRangeStart = 0;
  std::int64_t pageRangeEnd = 0;
};

struct ImageResizeOptions {
  double width = 0.0;   // 0: follows from the height
  double height = 0.0;  // 0: follows from the width
  std::int32_t sizeUnit = 0;
};

struct ProgressCallbackInfo {
  ProgressTarget* target = nullptr;
  ProgressSelector selector = nullptr;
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
  std::uint8_t resizeEnabled = 0;
  std::uint8_t offsetPageNumbers = 0;
  std::uint8_t overwriteExisting = 0;
  ImageConversionOptions options;
  ImageResizeOptions resizeOptions;
  ProgressCallbackInfo progressCallback;
  const std::filesystem::path* sourceURL = nullptr;
  const std::filesystem::path* destinationFolderURL = nullptr;
  const std::string* outputBaseName = nullptr;
  // Files that no output may ever replace, beside the source itself: the
  // other documents of the same batch.
  const std::vector<std::filesystem::path>* protectedFiles = nullptr;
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

// What became of one request, for callers that tell the user more than
// yes or no. Filled by ConvertPDFToImages when asked for.
struct ConversionReport {
  // Set when the document could not be converted at all (it did not open,
  // no password fitted, its output cannot be written, ...).
  std::string documentFailure;
  bool repaired = false;       // the file was damaged and has been repaired
  bool cancelled = false;      // the run stopped for a cancel
  std::int64_t pageCount = 0;  // pages the document claims
  std::int64_t firstPage = 0;  // the pages the run was planned for, after
  std::int64_t lastPage = -1;  // clamping the range to the document
  std::int64_t pagesWritten = 0;
  std::vector<std::int64_t> writtenPages;  // in page order
  std::vector<PageFailure> failedPages;    // in page order
};

}  // namespace pictavel
