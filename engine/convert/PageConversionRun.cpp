#include "convert/PageConversionRun.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "pictavel/ConvertPDFToImages.h"
#include "output/FileOutput.h"
#include "convert/ImageFiles.h"
#include "convert/PageRendering.h"
#include "convert/PageWatch.h"
#include "convert/PageWorkers.h"
#include "convert/PageMemory.h"
#include "convert/WorkerPool.h"
#include "convert/MultiPageOutput.h"

namespace pictavel {

namespace {

int DigitCount(std::int64_t value) {
  int digits = 1;
  for (value = value < 0 ? -value : value; value >= 10; value /= 10) ++digits;
  return digits;
}

std::string PageCountText(std::int64_t pageCount) {
  return "the document has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
}

std::string PageName(const std::string& baseName, std::int64_t number, int digitCount) {
  char digits[32];
  // A page count has at most 19 digits.
  std::snprintf(digits, sizeof digits, "%0*lld", std::clamp(digitCount, 1, 19), static_cast<long long>(number));
  return baseName + "-" + digits;
}

void NormaliseResolution(ConversionJob& job) {
  if (job.resolutionX == 0 && job.resolutionY == 0) {
    job.resolutionX = job.resolutionY = 72;
  } else if (job.resolutionX == 0) {
    job.resolutionX = job.resolutionY;
  } else if (job.resolutionY == 0) {
    job.resolutionY = job.resolutionX;
  }
}

}  // namespace

double ToPoints(SizeUnit sizeUnit, double value) {
  switch (sizeUnit) {
    case SizeUnit::Millimetres: return value / 25.4 * 72;
    case SizeUnit::Centimetres: return value / 2.54 * 72;
    default: return value * 72;
  }
}

bool RunPageConversion(ConversionJob& job, const ImageConversionOptions& options, bool resizeEnabled,
                       ImageResizeOptions resizeOptions) {
  if (resizeEnabled && resizeOptions.sizeUnit != SizeUnit::Pixels && resizeOptions.sizeUnit != SizeUnit::Points) {
    resizeOptions.width = ToPoints(resizeOptions.sizeUnit, resizeOptions.width);
    resizeOptions.height = ToPoints(resizeOptions.sizeUnit, resizeOptions.height);
  }

  const std::int64_t pageCount = job.document ? job.document->NumberOfPages() : 0;
  const int digitCount = DigitCount(pageCount);
  PagePlan plan = PlanPages(options.pages, pageCount);
  NormaliseResolution(job);
  const std::int64_t pagesInRun = plan.Count();
  if (pagesInRun == 0 && !plan.leftOut.empty()) {
    job.documentFailure = PageCountText(pageCount);
    job.MarkFailed();
  }
  job.plan = std::move(plan);
  if (job.Failed()) return false;

  const std::string baseName = job.outputBaseName ? *job.outputBaseName : job.sourcePath.stem().string();
  // One page of the multi-page type is a plain TIFF file.
  if (pagesInRun == 1 && ImageTypeHas(job.imageType, kImageMultiPage)) job.imageType = ImageType::TIFF;
  const bool multiPage = ImageTypeHas(job.imageType, kImageMultiPage);
  if (pagesInRun > 0 && !multiPage && !CanWriteImageType(job.imageType)) {
    job.documentFailure = "this system has no encoder for image type " + std::to_string(CodeOf(job.imageType));
    job.MarkFailed();
    return false;
  }

  const std::string extension = ImageExtensionForType(job.imageType);
  job.placement.extension = extension;
  job.placement.replace = job.overwriteExisting;
  job.placement.Protect(job.sourcePath);

  const int workerLimit = PageWorkerLimit();
  const bool sequential = multiPage || pagesInRun < 2 || workerLimit == 1;
  // Hands out only a few pages ahead of the workers: a document may claim
  // far more pages than it has, and the run ends at the first that fails.
  const std::size_t queueLimit = static_cast<std::size_t>(workerLimit) * 2;
  // Declared before the pool, whose tasks use them, so that they outlive it.
  PendingPages pending(pagesInRun);
  const PageMemoryUse pageMemory;
  std::optional<WorkerPool> pool;
  if (!sequential) pool.emplace(workerLimit);

  std::optional<PageWatch> watch;
  if (pagesInRun > 0) {
    const double seconds = job.pageBudget.seconds > 0 ? job.pageBudget.seconds : kDefaultPageSeconds;
    watch.emplace([&job] { return job.IsCancelled(); }, seconds);
    job.watch = &*watch;
  }

  std::unique_ptr<MultiPageOutput> multiPageOutput;
  const float scale = std::max(job.resolutionX, job.resolutionY) / 72.0f;
  // Hands out one page; false when no more should follow.
  const auto handOut = [&](std::int64_t page) {
    // After a failed page the rest would end at once without output; not
    // handing them out at all spares a walk over every page claimed.
    if (job.IsCancelled() || job.Failed()) return false;
    const std::int64_t number = job.offsetPageNumbers ? page + job.pageRangeStart - 1 : page;
    const std::string name = pageCount >= 2 && !multiPage
                                 ? PageName(baseName, number, digitCount)
                                 : baseName;
    // The wanted name only: the free name is found when the file is
    // published, so nothing is looked up, taken or removed before the
    // page exists.
    const std::filesystem::path outputPath =
        job.destinationFolder / (extension.empty() ? name : name + "." + extension);
    if (multiPage && !multiPageOutput) {
      std::string failure;
      multiPageOutput = MultiPageOutput::Open(job, outputPath, pagesInRun, failure);
      if (!multiPageOutput) {
        job.FailPage(page, std::move(failure));
        return false;
      }
      job.multiPageOutput = multiPageOutput.get();
    }
    if (sequential) {
      PageWorkerSlot slot;
      pending.Started();
      RenderPage(job, page, resizeEnabled, scale, resizeOptions, outputPath);
    } else {
      pool->WaitForRoom(queueLimit);
      pool->Add([&job, &pending, page, resizeEnabled, scale, resizeOptions, outputPath] {
        PageWorkerSlot slot;
        pending.Started();
        RenderPage(job, page, resizeEnabled, scale, resizeOptions, outputPath);
      });
    }
    return true;
  };
  bool handingOut = true;
  for (const PageSpan& span : job.plan.pages) {
    for (std::int64_t page = span.first; handingOut && page <= span.last; ++page) handingOut = handOut(page);
  }

  if (pool) pool->WaitUntilAllFinished();
  if (multiPageOutput) {
    multiPageOutput->Finish(job, job.plan.First());
    job.multiPageOutput = nullptr;
    multiPageOutput.reset();
  }
  job.watch = nullptr;
  return !job.Failed();
}

}  // namespace pictavel
