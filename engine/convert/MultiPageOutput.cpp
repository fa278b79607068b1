/*
 * Feeds the pages of a run into one TIFF file and ties that file to the engine's own handling of
 * temporaries and names. Rows or whole bitmaps go to a temporary beside the wanted path, and
 * callbacks publish or remove it. Opening comes first, then the pages in order, then the finish,
 * which closes the file even if the run broke off. Causes of failure become text here, so callers
 * never see error numbers.
 */
#include "convert/MultiPageOutput.h"

#include <utility>

#include "convert/ConversionJob.h"
#include "output/FileOutput.h"

namespace pictavel {

// The callbacks keep a reference to the job, so the job must outlive this object, but they copy
// the path. All three work through job.placement, which must therefore be set up before the file
// is opened.
MultiPageOutput::MultiPageOutput(const std::filesystem::path& outputPath, ConversionJob& job, std::int64_t pageCount)
    : outputPath_(outputPath),
      file_(
          outputPath, pageCount,
          // The wanted name only: the free name is found when the file is
          // published, so nothing is taken before the file is complete.
          [&job, outputPath](const std::filesystem::path& temporary, std::string& failure) {
            int error = 0;
            PublishFile(temporary, outputPath, job.placement, error);
            if (error != 0) failure = WriteFailureReason(error, outputPath);
            return error == 0;
          },
          platform::MultiPageTiffFile::Storage{
              [&job, outputPath](std::filesystem::path& temporary) {
                int fd = -1;
                temporary = CreateTemporaryBeside(outputPath, job.placement, fd);
                return fd;
              },
              [&job](const std::filesystem::path& temporary) { RemoveTemporary(temporary, job.placement); }}) {}

std::unique_ptr<MultiPageOutput> MultiPageOutput::Open(ConversionJob& job, const std::filesystem::path& outputPath,
                                                       std::int64_t pageCount, std::string& failure) {
  // The constructor cannot return an error, so the half-made object is asked whether its file
  // opened and is dropped if not.
  std::unique_ptr<MultiPageOutput> output(new MultiPageOutput(outputPath, job, pageCount));
  if (output->file_.IsOpen()) return output;
  failure = WriteFailureReason(output->file_.OpenError(), outputPath);
  return nullptr;
}

bool MultiPageOutput::AddPage(const ConversionJob& job, platform::PageBitmap& bitmap, std::string& failure) {
  if (file_.WritePage(bitmap.width, bitmap.height, bitmap.data, bitmap.model, job.resolutionX, job.resolutionY,
                      false, bitmap.packedRgb)) {
    return true;
  }
  failure = Failure();
  return false;
}

std::unique_ptr<platform::RowSink> MultiPageOutput::BeginPage(const ConversionJob& job, int width, int height,
                                                              platform::ColorSpaceModel model) {
  return file_.BeginPage(width, height, model, job.resolutionX, job.resolutionY, false);
}

std::string MultiPageOutput::Failure() const {
  // The writer's own reason is the most exact, so it wins over the system error; the fixed text is
  // the last resort.
  if (std::string reason = file_.FailureReason(); !reason.empty()) return reason;
  // The same words as every other type for the same cause.
  if (file_.WriteError() != 0) return WriteFailureReason(file_.WriteError(), outputPath_);
  return "the TIFF file could not be written";
}

void MultiPageOutput::Finish(ConversionJob& job, std::int64_t firstPage) {
  // A run that ended early keeps the pages written so far.
  if (!file_.Close() && !job.Failed() && !file_.FailureReason().empty()) {
    job.FailPage(firstPage, file_.FailureReason());
  }
}

}  // namespace pictavel
