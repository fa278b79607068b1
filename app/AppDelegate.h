// The one controller of the main window: its start-up, commands and their
// enabling, the file list and how documents are added to it, the password
// prompt, the table, the conversion options and the export. Each concern
// lives in its own AppDelegate_*.cpp.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppSettings.h"
#include "FileListItem.h"
#include "ImageConversion.h"
#include "MainThreadHandOver.h"

class QAbstractButton;
class QAction;
class QDialog;
class QFileDialog;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;

namespace Ui {
class MainWindow;
class AddAccessoryView;
class ConversionSettingsView;
class ExportProgressSheet;
class PasswordDialog;
}  // namespace Ui

namespace pictavel {

namespace platform {
class PdfDocument;
}

class AddPanel;
class FileListTableModel;
class ImageListTableView;
class MacAppStoreRating;
class ProgressHUDView;
class Stepper;

// What one document's request borrows while the engine converts it.
struct ExportDocumentPaths {
  std::filesystem::path source;
  std::string password;
  std::filesystem::path outputFolder;
  bool madeOwnFolder = false;
};

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // Command state numbers.
  static constexpr int kStateBusy = 1;
  static constexpr int kStateIdle = 5;

  explicit AppDelegate(const AppSettings& settings = AppSettings::Load(), QObject* parent = nullptr);
  ~AppDelegate() override;

  QMainWindow* window() const { return window_.get(); }
  Ui::MainWindow* mainWindowUi() const { return ui_.get(); }
  FileListTableModel* fileList() const { return imageArray_; }
  ImageListTableView* imageListTable() const;
  ProgressHUDView* addSpinView() const { return addSpinView_; }
  QMenu* imageListContextMenu() const { return contextMenu_; }
  MacAppStoreRating* rateApplicationObject() const { return rateApplicationObject_; }
  QWidget* addAccessoryView() const { return mMaintainDirAccessoryView; }

  // --- Start-up, commands and their enabling (AppDelegate_Setup.cpp,
  // AppDelegate_Commands.cpp)
  void awakeFromNib();
  void InitialiseUIControls();
  void ResetUIControls();
  void SetEnabledDisabledExportItems(bool reset, int state);
  void SetEnabledDisabledRemoveOrRemoveAllItems(bool disable);
  void SetEnableDisableControlWhileConversion(int state);
  // Menu and context-menu enabling, always derived from the toolbar items
  // and buttons.
  void validateMenuItems();
  void ContactSupportAction();
  void UserManualHelpAction();
  void RateApplicationAction();

  // --- Adding documents (AppDelegate_FileList.cpp)
  void AddFilesOrFolder();
  // The Add panel ended with OK on `urls`: a batch with the accessory view's
  // options, appending.
  void AddPanelDidEnd(const QList<QUrl>& urls);
  void AddRecursiveCheckAction();
  // The program was asked to open these files (arguments, a second start).
  void OpenFiles(const QStringList& paths);
  // Starts an adding thread; without `index` the batch appends at the
  // list's length when it starts.
  void StartAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive, std::optional<int> index);
  // Number of adding batches started and not yet finished.
  int RunningAddingBatches() const { return runningBatches_.load(); }
  void StartAddSpinning();
  void StopAddSpinning();

  // --- Password prompt (AppDelegate_Password.cpp)
  QWidget* passwordDialog() const;
  void PasswordButtonAction(QAbstractButton* button);

  // --- The table (AppDelegate_Table.cpp)
  void InitSortingInfo();
  int SortState(const QString& columnIdentifier) const;
  void HeaderClicked(int column);
  void ImageListViewDoubleClick();
  void Remove();
  void RemoveAll();
  void SelectAll();
  void SelectRowStartingAtRow(int startRow, int count);
  QList<int> SelectedRows() const;
  QList<FileListItemRef> GetItemsForIndexSet(QList<int> rows) const;
  QList<FileListItemRef> GetSelectedItems() const;
  QList<FileListItemRef> GetAllItems() const;
  // Files dropped at `row`: added there by an adding batch.
  void AcceptDrop(const QList<QUrl>& urls, int row);
  // Rows dragged out and dropped into `folder`: answers the names of the
  // documents whose conversion starts, or none when nothing starts.
  std::optional<QStringList> NamesOfPromisedFilesDroppedAtDestination(const QString& folder, const QList<int>& rows);

  // --- Conversion options panel (AppDelegate_Options.cpp)
  // Puts the option controls into the conversion-settings group and gives
  // them their start state.
  void ArrangeOptionControls();
  void SetImageTypeSecondaryOption();
  void ImageQualitySliderAction();
  void SetPageTypeOption();
  void StepperControlDidChange(Stepper* sender);
  // A page field's text was changed by the user (already cleaned).
  void controlTextDidChange(QLineEdit* field);
  // The page-range check, then the resolution check of `resolutionControl`;
  // each shows its own message and answers false when the options are wrong.
  bool ISExportOptionValid();
  bool CheckConvertOptionsAreValid(QWidget* resolutionControl);
  // Tag of the selected image type item (0 when none) and the quality
  // slider's value from 0 to 1.
  int SelectedImageType() const;
  double CompressionQualityValue() const;

  // --- Stored options (AppDelegate_StoredOptions.cpp)
  void ReadConversionOptionPreferences();
  void WriteGeneralPrefOptions();

  // --- Convert commands and the closing report (AppDelegate_ExportCommands.cpp)
  void ExportAction();     // Convert: the selected documents
  void ExportAllAction();  // Convert All: every document
  void ExportCommand(bool allItems);
  // Asks for the destination folder of `sourceURLs`.
  void Export();
  QWidget* destinationPanel() const;
  // The destination panel ended: with a folder the export starts, without
  // one the sources are let go.
  void DestinationPanelDidEnd(const std::optional<QString>& folder);
  // Starts ExportToImages on a thread of its own for `sourceURLs` into
  // `destinationURL`.
  void StartExportThread();
  // From the destination panel's OK (or a drag out) until the closing report
  // has been answered or a cancelled export has ended.
  bool IsExportRunning() const { return exportRunning_.load(); }
  // 1 every document converted, 2 some failed, 3 none converted.
  void AlertOnSuccessConversion(int status);

  // --- Progress sheet (AppDelegate_Progress.cpp), main thread
  QDialog* exportProgressSheet();
  void BeginProgressSheet();
  void ChangeProgressStatus(int code);
  void ResetPageProcessingProgressBar(std::optional<long> pageCount);
  void UpdatePageProgressStatus(qint64 pageNumber);
  void EndProgressSheet();
  void cancelConversion();
  // Empties the sheet's lines and bars, unless an export is using them.
  void ResetProgressSheet();

  // --- Export driver (AppDelegate_Export.cpp), export thread
  void ExportToImages();
  // Main thread: fills the request template from the option controls.
  bool GetConversionSettings(ImageConversion* request);
  bool ConvertPDFtoImage(const FileListItem& item, ImageConversion request);
  // The per-document fields; `paths` keeps what the request borrows.
  bool GetConversionSettingsFor(ImageConversion* request, const FileListItem& item, ExportDocumentPaths& paths);
  // Chooses and creates the document's output folder; `madeOwnFolder` tells
  // whether a folder of the document's own was made for it.
  bool GetDestinationURL(const QUrl& document, std::filesystem::path* dest, const std::optional<QUrl>& parentFolder,
                         bool* madeOwnFolder);

  // Export state, shared with the export thread.
  QList<FileListItemRef> sourceURLs;
  QString destinationURL;
  std::atomic<bool> isConversionCancelled{false};
  int numOfFilesForConversion = 0;
  int fileProcessingIndex = 0;
  QString currentProcessingPDFFileName;

 signals:
  // An adding batch has ended (after its reload and selection).
  void addingBatchFinished(int insertedCount);

 private:
  // Setup
  void LoadInterface();
  void ArrangeTabOrder();
  void SetToolbarImages();
  void ConnectCommands();
  void BuildContextMenu();
  void applicationWillTerminate();

  // Adding (worker side)
  void RunAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive, std::optional<int> fromIndex);
  int AddUrlsObjIntoArray(const QList<QUrl>& urls, bool maintainDirTree, bool addRecursive, int& index);
  void WalkFolder(const QUrl& folderURL, const QString& folderPath, bool maintainDirTree, bool addRecursive,
                  int& index, int& inserted);
  bool InsertObjectIntoArray(const QUrl& url, const std::optional<QUrl>& parentFolder, bool maintainDirTree,
                             int& index);
  void ClearPasswordState();
  void ReapFinishedBatches();

  // Export (export thread and engine workers, then main)
  bool ExportShouldStop() const { return isConversionCancelled.load() || exportAbandoned_.load(); }
  void PostPageProgress(qint64 pageNumber);
  // Runs `work` on the main thread while the export thread waits; false
  // once the window is going away.
  bool RunOnMainThread(const std::function<void()>& work);
  // Stops a running export as a cancel does and waits for its thread.
  void AbandonExport();
  void ClearProgressSheet();

  // Password (worker side, then main)
  std::optional<QString> UnlockPasswordProtectedFile(platform::PdfDocument& document, const QUrl& url);
  void beginPasswordSheet();
  void endPasswordSheet();
  void passwordSheetDidEnd();
  void RecordPasswordAnswer(QAbstractButton* button);
  void BuildPasswordSheet();

  std::unique_ptr<QMainWindow> window_;
  std::unique_ptr<Ui::MainWindow> ui_;
  AppSettings settings_;
  FileListTableModel* imageArray_ = nullptr;
  ProgressHUDView* addSpinView_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  MacAppStoreRating* rateApplicationObject_ = nullptr;

  // Add panel and its accessory view
  QPointer<AddPanel> addPanel_;
  QWidget* mMaintainDirAccessoryView = nullptr;
  std::unique_ptr<Ui::AddAccessoryView> accessoryUi_;

  // Sorting state per column identifier: 0 not sorted, 1 ascending, 2 descending.
  std::vector<std::pair<QString, int>> sortingInfoDictionary_;

  // Adding batches run one at a time under this lock.
  std::mutex addingLock_;
  struct AddingThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<AddingThread> addingThreads_;
  std::atomic<int> runningBatches_{0};
  MainThreadHandOver handOver_{this};

  // Password state of the running batch. The flags are written on the main
  // thread while the adding thread waits, and read by it afterwards.
  std::atomic<bool> m_skipCurrentPasswordProtectFile{false};
  std::atomic<bool> m_CancelPasswordProtectFile{false};
  std::atomic<bool> m_applyAllPasswordProtectFile{false};
  std::optional<QString> m_applyToAllPassword;
  QString passwordFieldText_;  // the field's text when a button was pressed
  int passwordResponseCode_ = -1;
  bool passwordAnswerRecorded_ = false;
  QWidget* passwordDialogOutlet = nullptr;
  std::unique_ptr<Ui::PasswordDialog> passwordUi_;

  // Options panel
  std::unique_ptr<Ui::ConversionSettingsView> optionsUi_;

  // Export: the destination panel, the progress sheet and the thread.
  QPointer<QFileDialog> destinationPanel_;
  QDialog* exportProgressSheet_ = nullptr;
  std::unique_ptr<Ui::ExportProgressSheet> progressUi_;
  std::thread exportThread_;
  std::atomic<bool> exportRunning_{false};
  // Set when the window goes away: the running export stops like a cancel.
  std::atomic<bool> exportAbandoned_{false};
  // Read from the separate-folder check box when the export takes its
  // settings; the progress sheet keeps the box from changing meanwhile.
  bool exportSeparateFolder_ = true;
  std::unique_ptr<ProgressTarget> exportProgressTarget_;
  // Every document of the running export, which no output may replace.
  std::vector<std::filesystem::path> exportDocuments_;
  // "document: why" for each document that failed, for the closing report.
  // Written by the export thread, read on the main thread while it waits.
  QStringList exportFailures_;
  friend class ExportProgressTarget;
};

}  // namespace pictavel
