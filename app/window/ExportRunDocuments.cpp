// The export driver: on a thread of its own, converts the documents of one
// export one after the other with the engine, each into its output folder,
// keeps the progress sheet informed and ends with one summary. Everything
// that touches the window is done on the main thread while this thread
// waits; the engine's page reports are only posted.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include <system_error>

#include "window/AppDelegate.h"
#include "window/ExportRunController.h"
#include "window/OptionsPanelController.h"
#include "pictavel/ConvertPDFToImages.h"
#include "pictavel/DocumentJob.h"
#include "window/ImageTypeRules.h"
#include "widgets/NumberFields.h"
#include "desktop/PreferencesFile.h"
#include "ui_ConversionSettingsView.h"

namespace fs = std::filesystem;

namespace pictavel {

// The engine's view of the window: page reports go to the progress sheet,
// and the cancel query reads the export's flag. Called on worker threads.
class ExportProgressTarget final : public ConversionProgress {
 public:
  explicit ExportProgressTarget(ExportRunController& delegate) : delegate_(delegate) {}
  bool IsCancelled() override { return delegate_.ExportShouldStop(); }
  void PageStarted(std::int64_t pageNumber) override { delegate_.PostPageProgress(pageNumber); }

 private:
  ExportRunController& delegate_;
};

namespace {

fs::path LocalPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

}  // namespace

bool ExportRunController::RunOnMainThread(const std::function<void()>& work) { return handOver_.RunAndWait(work); }

void ExportRunController::PostPageProgress(qint64 pageNumber) {
  handOver_.Post([this, pageNumber] { UpdatePageProgressStatus(pageNumber); });
}

void ExportRunController::AbandonExport() {
  exportAbandoned_ = true;
  // The thread stops like a cancelled export; its waits on the main thread
  // end once the hand-over is shut down.
  handOver_.Shutdown();
  if (exportThread_.joinable()) exportThread_.join();
}

void ExportRunController::ExportToImages() {
  ImageConversion conversionTemplate;
  QList<FileListItemRef> items;
  const bool started = RunOnMainThread([&] {
    isConversionCancelled = false;
    fileProcessingIndex = 0;
    GetConversionSettings(&conversionTemplate);
    items = sourceURLs;
    numOfFilesForConversion = static_cast<int>(items.size());
    exportFailures_.clear();
    exportRun_ = std::make_unique<OutputRun>();
    auto documents = std::make_shared<std::vector<fs::path>>();
    for (const FileListItemRef& item : items) documents->push_back(LocalPath(item->FilePath.toLocalFile()));
    conversionTemplate.protectedFiles = std::move(documents);
    conversionTemplate.outputRun = exportRun_.get();
    BeginProgressSheet();
    ChangeProgressStatus(ProgressStatus::Started);
  });

  bool someSucceeded = false;
  bool someFailed = false;
  for (const FileListItemRef& item : items) {
    if (!started || ExportShouldStop()) break;
    if (ConvertPDFtoImage(*item, conversionTemplate)) {
      someSucceeded = true;
    } else {
      someFailed = true;
    }
  }

  RunOnMainThread([&] {
    ChangeProgressStatus(ProgressStatus::Finished);
    EndProgressSheet();
    sourceURLs.clear();
  });
  // A cancelled export ends without a summary.
  if (!ExportShouldStop()) {
    const ExportSummary status = !someSucceeded ? ExportSummary::NoneConverted
                                                : (someFailed ? ExportSummary::SomeFailed : ExportSummary::AllConverted);
    RunOnMainThread([&] { AlertOnSuccessConversion(status); });
  }
  RunOnMainThread([&] {
    destinationURL.clear();
    isConversionCancelled = false;
    exportRunning_ = false;
  });
}

bool ExportRunController::GetConversionSettings(ImageConversion* request) {
  const Ui::ConversionSettingsView& ui = owner_.options().ui();
  if (exportProgressTarget_ == nullptr) exportProgressTarget_ = std::make_unique<ExportProgressTarget>(*this);
  request->progress = exportProgressTarget_.get();

  ImageType type = ImageTypeOfCode(owner_.options().SelectedImageType());
  if (FindImageFormat(type) == nullptr) type = ImageType::JPEG;
  ImageConversionOptions& options = request->options;
  options.imageType = type;
  if (TypeUsesQuality(type)) options.compressionQuality = owner_.options().CompressionQualityValue();
  options.resolution = TypeUsesChosenResolution(type) ? WholeNumberValue(ui.imageResolutionPopUpOutlet->currentText())
                                                      : kFixedRequestResolution;
  options.colorModel = ColorModel::RGB;
  options.pages = PageSet::Clamped(PageRangeFromCode(ui.pageRangeTypePopUpButtonOutlet->currentData().toInt()),
                                   WholeNumberValue(ui.pageRangeStartTextFieldOutlet->text()),
                                   WholeNumberValue(ui.pageRangeEndTextFieldOutlet->text()));
  request->outputBaseName.reset();
  request->offsetPageNumbers = false;
  request->overwriteExisting = ReadStoredOverwriteChoice();
  exportSeparateFolder_ = ui.createSeparateFolderForEachFileButtonOutlet->isChecked();
  return true;
}

bool ExportRunController::ConvertPDFtoImage(const FileListItem& item, ImageConversion request) {
  const QString name = item.FilePath.fileName();
  const bool named = !item.FilePath.isEmpty() && !destinationURL.isEmpty();
  if (named) currentProcessingPDFFileName = name;
  fs::path folder;
  if (!named || !GetDestinationURL(item.FilePath, &folder, item.ParentFolderName)) {
    //% "%1: the output folder cannot be created"
    exportFailures_ << qtTrId("ExportFailureNoFolder").arg(name);
    return false;
  }
  RunOnMainThread([&] {
    ResetPageProcessingProgressBar(item.NumOfPages);
    ChangeProgressStatus(ProgressStatus::NextDocument);
  });
  DocumentJob job(std::move(request), LocalPath(item.FilePath.toLocalFile()));
  DocumentResult result;
  if (job.Open() && job.Unlock(TryPasswords({item.Password.toStdString()}))) {
    job.PlaceImagesIn(folder, exportSeparateFolder_);
    result = job.Convert();
  } else {
    result.report.documentFailure = job.Reason();
  }
  if (result.status == DocumentStatus::Failed) {
    QString reason = QString::fromStdString(result.report.documentFailure);
    if (reason.isEmpty() && !result.report.failedPages.empty()) {
      const PageFailure& first = result.report.failedPages.front();
      //% "page %1: %2"
      reason = qtTrId("ExportFailurePage").arg(first.pageNumber).arg(QString::fromStdString(first.reason));
    }
    //% "some pages could not be written"
    if (reason.isEmpty()) reason = qtTrId("ExportFailureUnknown");
    //% "%1: %2"
    exportFailures_ << qtTrId("ExportFailureLine").arg(name, reason);
  }
  return result.report.converted;
}

bool ExportRunController::GetDestinationURL(const QUrl& document, fs::path* dest,
                                            const std::optional<QUrl>& parentFolder) {
  if (document.isEmpty() || destinationURL.isEmpty()) return false;
  fs::path folder = LocalPath(destinationURL);
  // The folders between the added folder and the document, mirrored; the
  // added folder's own name is not part of it.
  if (parentFolder) {
    const QStringList parentParts = parentFolder->toLocalFile().split(u'/', Qt::SkipEmptyParts);
    const QStringList documentParts = document.toLocalFile().split(u'/', Qt::SkipEmptyParts);
    if (!parentParts.isEmpty()) {
      for (qsizetype i = parentParts.size(); i <= documentParts.size() - 2; ++i) {
        // Never climb out of the destination.
        if (documentParts[i] == u"." || documentParts[i] == u"..") continue;
        folder /= LocalPath(documentParts[i]);
      }
    }
  }
  // A folder of the document's own is made below this one by the document
  // job, which falls back to this one when it cannot.
  if (!exportSeparateFolder_) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) return false;
  }
  *dest = folder;
  return true;
}

}  // namespace pictavel
