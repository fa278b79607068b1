// The export driver: on a thread of its own, converts the documents of one
// export one after the other with the engine, each into its output folder,
// keeps the progress sheet informed and ends with one summary. Everything
// that touches the window is done on the main thread while this thread
// waits; the engine's page reports are only posted.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QScopeGuard>

#include <system_error>

#include "window/AppDelegate.h"
#include "window/ExportRunController.h"
#include "window/OptionsPanelController.h"
#include "pictavel/ConvertPDFToImages.h"
#include "window/ImageTypeRules.h"
#include "widgets/NumberFields.h"
#include "desktop/PreferencesFile.h"
#include "pictavel/OutputNames.h"
#include "ui_ConversionSettingsView.h"

namespace fs = std::filesystem;

namespace pictavel {

// The engine's view of the window: page reports go to the progress sheet,
// and the cancel query reads the export's flag. Called on worker threads.
class ExportProgressTarget final : public ProgressTarget {
 public:
  explicit ExportProgressTarget(ExportRunController& delegate) : delegate_(delegate) {}
  bool isConversionCancelled() override { return delegate_.ExportShouldStop(); }
  void UpdatePageProgressStatus(std::int64_t pageNumber) override { delegate_.PostPageProgress(pageNumber); }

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
    exportDocuments_.clear();
    exportRun_ = std::make_unique<OutputRun>();
    for (const FileListItemRef& item : items) exportDocuments_.push_back(LocalPath(item->FilePath.toLocalFile()));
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
  request->progressCallback = {exportProgressTarget_.get(), &ProgressTarget::UpdatePageProgressStatus};

  ImageType type = ImageTypeOfCode(owner_.options().SelectedImageType());
  if (FindImageFormat(type) == nullptr) type = ImageType::JPEG;
  ImageConversionOptions& options = request->options;
  options.imageType = type;
  if (TypeUsesQuality(type)) options.compressionQuality = owner_.options().CompressionQualityValue();
  options.resolution = TypeUsesChosenResolution(type) ? WholeNumberValue(ui.imageResolutionPopUpOutlet->currentText())
                                                      : kFixedRequestResolution;
  options.colorModel = kColorModelRGB;
  options.pageRangeType = ui.pageRangeTypePopUpButtonOutlet->currentData().toInt();
  options.pageRangeStart = WholeNumberValue(ui.pageRangeStartTextFieldOutlet->text());
  options.pageRangeEnd = WholeNumberValue(ui.pageRangeEndTextFieldOutlet->text());
  request->outputBaseName = nullptr;
  request->offsetPageNumbers = 0;
  request->overwriteExisting = ReadStoredOverwriteChoice() ? 1 : 0;
  exportSeparateFolder_ = ui.createSeparateFolderForEachFileButtonOutlet->isChecked();
  return true;
}

bool ExportRunController::ConvertPDFtoImage(const FileListItem& item, ImageConversion request) {
  ExportDocumentPaths paths;
  const QString name = item.FilePath.fileName();
  if (!GetConversionSettingsFor(&request, item, paths)) {
    //% "%1: the output folder cannot be created"
    exportFailures_ << qtTrId("ExportFailureNoFolder").arg(name);
    return false;
  }
  RunOnMainThread([&] {
    ResetPageProcessingProgressBar(item.NumOfPages);
    ChangeProgressStatus(ProgressStatus::NextDocument);
  });
  request.protectedFiles = &exportDocuments_;
  request.outputRun = exportRun_.get();
  // The document's own folder is held from here, so that a failed document
  // removes only what it wrote there, even when the folder was moved or
  // replaced meanwhile; it is let go of when the document is done.
  std::string holdFailure;
  const bool held = exportSeparateFolder_ && paths.madeOwnFolder &&
                    exportRun_->Hold(paths.outputFolder, holdFailure, true);
  const auto release = qScopeGuard([&] {
    if (held) exportRun_->Release(paths.outputFolder);
  });
  ConversionReport report;
  const bool converted = ConvertPDFToImages(&request, &report) != 0;
  // A cancel keeps what was written; only a document that failed leaves no
  // folder of its own behind.
  const bool cancelled = ExportShouldStop() && report.failedPages.empty() && report.documentFailure.empty();
  if (!converted && !cancelled) {
    if (held) {
      exportRun_->RemoveOwnFolder(paths.outputFolder);
    } else if (exportSeparateFolder_ && paths.madeOwnFolder) {
      std::error_code ignored;
      fs::remove_all(paths.outputFolder, ignored);
    }
    QString reason = QString::fromStdString(report.documentFailure);
    if (reason.isEmpty() && !report.failedPages.empty()) {
      const PageFailure& first = report.failedPages.front();
      //% "page %1: %2"
      reason = qtTrId("ExportFailurePage").arg(first.pageNumber).arg(QString::fromStdString(first.reason));
    }
    //% "some pages could not be written"
    if (reason.isEmpty()) reason = qtTrId("ExportFailureUnknown");
    //% "%1: %2"
    exportFailures_ << qtTrId("ExportFailureLine").arg(name, reason);
  }
  return converted;
}

bool ExportRunController::GetConversionSettingsFor(ImageConversion* request, const FileListItem& item,
                                           ExportDocumentPaths& paths) {
  if (item.FilePath.isEmpty() || destinationURL.isEmpty()) return false;
  paths.source = LocalPath(item.FilePath.toLocalFile());
  paths.password = item.Password.toStdString();
  request->sourceURL = &paths.source;
  request->options.password = &paths.password;
  currentProcessingPDFFileName = item.FilePath.fileName();
  if (!GetDestinationURL(item.FilePath, &paths.outputFolder, item.ParentFolderName, &paths.madeOwnFolder)) {
    return false;
  }
  request->destinationFolderURL = &paths.outputFolder;
  return true;
}

bool ExportRunController::GetDestinationURL(const QUrl& document, fs::path* dest, const std::optional<QUrl>& parentFolder,
                                    bool* madeOwnFolder) {
  *madeOwnFolder = false;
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
  if (!exportSeparateFolder_) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) return false;
    *dest = folder;
    return true;
  }
  // A folder of the document's own; when it cannot be made, the document
  // goes into the shared folder as it is.
  if (std::optional<fs::path> own = GetUniqueFolderURLForFile(folder, LocalPath(document.fileName()), true)) {
    *dest = *own;
    *madeOwnFolder = true;
  } else {
    *dest = folder;
  }
  return true;
}

}  // namespace pictavel
