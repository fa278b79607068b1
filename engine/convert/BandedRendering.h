// Pages whose bitmap would pass the memory budget: the page is read once,
// drawn a band of rows at a time into one small bitmap, and each band is
// handed to a writer that takes rows in order, so the whole bitmap never
// exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "convert/ConversionJob.h"
#include "pictavel/PageBitmap.h"
#include "pictavel/PdfDocument.h"

namespace pictavel {

class WatchedPage;

// Runs one drawing of `page` under the job's renderer budget and the page's
// watch (cancel, time). A drawing of a page the watch stopped fails with the
// watch's reason.
bool RunWatched(ConversionJob& job, WatchedPage& page, std::string& failure,
                const std::function<bool(platform::DrawControl& control)>& draw);

// True, with the reason in `failure`, once the watch stopped the page.
bool PageStopped(const WatchedPage& page, std::string& failure);

// The largest page drawn in bands, in pixels: some 8.6 billion, an A2
// sheet at 4,608 dpi. Larger ones would keep a worker busy for many
// minutes and fill a disk; they fail as too large.
constexpr double kMaxBandedPixels = 8589934592.0;  // 2^33

// The job's memory limit for one page, in bytes: the renderer's own
// allocations, and a page drawn whole with its encoder's working memory.
std::uint64_t PageMemoryBudget(const ConversionJob& job);

// The job's budget for one page's bitmap, in bytes.
std::uint64_t BandMemoryBudget(const ConversionJob& job);

// True when the job's image type has a writer that takes rows in order.
bool CanRenderInBands(const ConversionJob& job);

// Rows of `bytesPerRow` bytes a band holds under `budget`: at least one,
// at most `height`.
int BandRows(std::uint64_t budget, std::size_t bytesPerRow, int height);

// Where the page lies and the bitmap it becomes, as RenderPage worked out.
struct PageArea {
  int number = 0;
  platform::BoxRect box;
  int rotation = 0;
  double scale = 1.0;
  int width = 0;
  int height = 0;
  platform::ColorSpaceModel model = platform::ColorSpaceModel::RGB;
  WatchedPage* watched = nullptr;  // the page's deadline and stop flag
};

// Draws the page band by band into its writer: the job's multi-page output
// when it has one, else a new file at `outputPath`, which appears only once
// complete. `renderOnly` draws the bands and drops them. The page's result;
// why it failed goes to `failure` (left empty for a page stopped because
// another page failed).
bool RenderPageInBands(ConversionJob& job, const PageArea& page, const std::filesystem::path& outputPath,
                       bool renderOnly, std::string& failure);

}  // namespace pictavel
