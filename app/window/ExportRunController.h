// One export of the main window, from Convert (or a drag out of the table)
// to the closing report: the destination panel, the export thread that
// converts the documents one after the other, the progress sheet and the
// summary.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pictavel/ImageConversion.h"
#include "pictavel/OutputRun.h"
#include "window/FileListItem.h"
#include "window/WindowStates.h"

class QDialog;
class QFileDialog;
class QWidget;

namespace Ui {
class ExportProgressSheet;
}  // namespace Ui

namespace pictavel {

class AppDelegate;
class MainThreadHandOver;
class UserNotification;

class ExportRunController : public QObject {
  Q_OBJECT

 public:
  explicit ExportRunController(AppDelegate& owner);
  ~ExportRunController() override;

  // --- Convert commands and the closing report (ExportRunController.cpp)
  void ExportAction();     // Convert: the selected documents
  void ExportAllAction();  // Convert All: every document
  void ExportCommand(bool allItems);
  // Asks for the destination folder of `sourceURLs`.
  void Export();
  QWidget* destinationPanel() const;
  // The destination panel ended: with a folder the export starts, without
  // one the sources are let go.
  void DestinationPanelDidEnd(const std::optional<QString>& folder);
  // Rows dragged out of the table and dropped into `folder`: answers the
  // names of the documents whose conversion starts, or none when nothing
  // starts.
  std::optional<QStringList> NamesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                      const QList<int>& rows);
  // Starts ExportToImages on a thread of its own for `sourceURLs` into
  // `destinationURL`.
  void StartExportThread();
  // From the destination panel's OK (or a drag out) until the closing report
  // has been answered or a cancelled export has ended.
  bool IsExportRunning() const { return exportRunning_.load(); }
  void AlertOnSuccessConversion(ExportSummary status);
  // Stops a running export as a cancel does and waits for its thread.
  void AbandonExport();

  // --- Progress sheet (ExportRunProgress.cpp), main thread
  QDialog* exportProgressSheet();
  void BeginProgressSheet();
  void ChangeProgressStatus(ProgressStatus code);
  void ResetPageProcessingProgressBar(std::optional<long> pageCount);
  void UpdatePageProgressStatus(qint64 pageNumber);
  void EndProgressSheet();
  void cancelConversion();
  // Empties the sheet's lines and bars, unless an export is using them.
  void ResetProgressSheet();

  // --- Export driver (ExportRunDocuments.cpp), export thread
  void ExportToImages();
  // Main thread: fills the request template from the option controls.
  bool GetConversionSettings(ImageConversion* request);
  bool ConvertPDFtoImage(const FileListItem& item, ImageConversion request);
  // Chooses the folder the document's images go into, or where its own
  // folder is made; creates it unless each document gets its own.
  bool GetDestinationURL(const QUrl& document, std::filesystem::path* dest, const std::optional<QUrl>& parentFolder);

  // The export's documents, destination and counts, shared with the export
  // thread.
  QList<FileListItemRef> sourceURLs;
  QString destinationURL;
  std::atomic<bool> isConversionCancelled{false};
  int numOfFilesForConversion = 0;
  int fileProcessingIndex = 0;
  QString currentProcessingPDFFileName;

 private:
  // Export (export thread and engine workers, then main)
  bool ExportShouldStop() const { return isConversionCancelled.load() || exportAbandoned_.load(); }
  void PostPageProgress(qint64 pageNumber);
  // Runs `work` on the main thread while the export thread waits; false
  // once the window is going away.
  bool RunOnMainThread(const std::function<void()>& work);
  void ClearProgressSheet();

  AppDelegate& owner_;
  MainThreadHandOver& handOver_;
  QPointer<QFileDialog> destinationPanel_;
  UserNotification* notification_ = nullptr;
  QDialog* exportProgressSheet_ = nullptr;
  std::unique_ptr<Ui::ExportProgressSheet> progressUi_;
  std::thread exportThread_;
  std::atomic<bool> exportRunning_{false};
  // Set when the window goes away: the running export stops like a cancel.
  std::atomic<bool> exportAbandoned_{false};
  // Read from the separate-folder check box when the export takes its
  // settings; the progress sheet keeps the box from changing meanwhile.
  bool exportSeparateFolder_ = true;
  std::unique_ptr<ConversionProgress> exportProgressTarget_;
  // What the running export has published, which it never replaces itself.
  std::unique_ptr<OutputRun> exportRun_;
  // "document: why" for each document that failed, for the closing report.
  // Written by the export thread, read on the main thread while it waits.
  QStringList exportFailures_;
  friend class ExportProgressTarget;
};

}  // namespace pictavel
