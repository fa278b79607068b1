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
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/AppSettings.h"
#include "widgets/DragAndDropCommonFolderController.h"
#include "window/FileListItem.h"
#include "pictavel/ImageConversion.h"
#include "window/MainThreadHandOver.h"
#include "pictavel/OutputRun.h"

class QAbstractButton;
class QAction;
class QDialog;
class QFileDialog;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QButtonGroup;
class QSocketNotifier;
class QTimer;
class QToolBar;

namespace Ui {
class MainWindow;
class AddAccessoryView;
class ConversionSettingsView;
class ExportProgressSheet;
class PasswordDialog;
class PreferencesWindow;
}  // namespace Ui

namespace pictavel {

namespace platform {
class PdfDocument;
}

class AddPanel;
class FileListTableModel;
class FolderNotifier;
class PasswordKeyring;
class WatchBatch;
class WatchQueue;
struct WatchSettings;
struct WatchSession;
class ImageListTableView;
class MacAppStoreRating;
class ProgressHUDView;
class Stepper;

class AppDelegate : public QObject, public FolderDropDelegate {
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
  // Its messages go on `sheetWindow`, the main window when none.
  bool CheckConvertOptionsAreValid(QWidget* resolutionControl, QWidget* sheetWindow = nullptr);
  // Tag of the selected image type item (0 when none) and the quality
  // slider's value from 0 to 1.
  int SelectedImageType() const;
  double CompressionQualityValue() const;

  // --- Stored options (AppDelegate_StoredOptions.cpp)
  void ReadConversionOptionPreferences();
  void WriteGeneralPrefOptions();
  // Puts the four options, in the form GeneralPreferencesInUse gives, into
  // the panel.
  void ShowStoredConversionOptions(const QVariantMap& inUse);
  // A user's change of the panel is stored shortly after; the second stores
  // one still waiting at once.
  void StoreConversionOptionsSoon();
  void StorePendingConversionOptions();

  // --- Preferences window (AppDelegate_Preferences.cpp), main thread
  QDialog* preferencesDialog() const { return preferencesDialogOutlet; }
  Ui::PreferencesWindow* preferencesUi() const { return prefUi_.get(); }
  // Fill the general tab from the file and show the window; the last two
  // also choose the tab.
  void Preferences();
  void OpenGeneralPreferencesSettings();
  void OpenWatchFolderPreferences();
  void GeneralOptionsPreferences();
  void WatchFolderPreferences();
  // The next tab, or the previous one.
  void SwitchPreferencesTab(bool forward);
  void SetPreferenceValue(const QVariantMap& values);
  // The general tab's eleven values, the password included.
  void GetPreferenceValue(QVariantMap* values);
  // `userAction` true for a change by the user, which enables Apply.
  void SetPreferencesImageTypeSecondaryOption(bool userAction);
  void ConvertOrExtractPreferencesOptionChange(bool userAction);
  void PrefImageQualitySliderAction(bool userAction);
  void changePrefImageResizeTypePopupAction();
  // Text of a size in unit `type`; empty for a code that is no unit.
  static QString GetStringValueFromNumberForType(int type, double value);
  void ChangeInPreferencesControl();
  void ApplyPreferences();
  void ResetDefaultPreferences();
  void DoneButtonAction();
  PasswordKeyring& passwordKeyring();
  int currentPrefSizeFormatType = CodeOf(SizeUnit::Points);

  // --- Watch folder settings (AppDelegate_WatchFolder.cpp), main thread.
  // Roles are the drop boxes' types: source, destination, move-to folder.
  void SelectWatchFolder(int role);
  void OpenWatchFolder(int role);
  // Sets and stores the folder of `role` from a path.
  void SetWatchFolderURL(int role, const QString& path);
  // Sets the folder of `role` from stored data, writing nothing; a folder
  // that no longer exists leaves the role unset.
  void SetWatchFolderURLData(int role, const QByteArray& bookmark);
  std::optional<QString> WatchFolderURL(int role) const { return watchFolderURLs_[role]; }
  void WriteWatchFolderPreferences(const QVariant& value, const QString& key);
  void WatchFolderPathChangeAction(const QString& path, int boxType) override;
  void DoWatchFolderFilesManipulation(bool userAction);
  void EnableDisableWatchFolderControl();
  void StartAutoWatchFolder();
  // The post-processing option: 1 delete, 2 move into the destination, 3
  // move into the move-to folder.
  int PostProcessingOption() const;

  // --- Watching (AppDelegate_Watching.cpp)
  void DoFolderWatch();
  void EnableDisableForWatching();
  bool allowDragAndDrop() const override { return !m_Watching; }
  // Any thread: puts one batch on the watch queue.
  void directoryDidChange();
  bool IsWatching() const { return m_Watching; }
  // The snapshot of the general preferences taken at the last start.
  QVariantMap watchFolderPreferences;
  // True once no watch batch runs, waits or is due to look again.
  bool WaitForWatchQueueIdle(int timeoutMs) const;
  WatchQueue& TheWatchQueue();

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
  // Chooses the folder the document's images go into, or where its own
  // folder is made; creates it unless each document gets its own.
  bool GetDestinationURL(const QUrl& document, std::filesystem::path* dest, const std::optional<QUrl>& parentFolder);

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
  QTimer* storeOptionsTimer_ = nullptr;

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
  std::unique_ptr<ConversionProgress> exportProgressTarget_;
  // What the running export has published, which it never replaces itself.
  std::unique_ptr<OutputRun> exportRun_;
  // "document: why" for each document that failed, for the closing report.
  // Written by the export thread, read on the main thread while it waits.
  QStringList exportFailures_;
  friend class ExportProgressTarget;

  // Preferences window
  void BuildPreferencesWindow();
  void ConnectPreferencesControls();
  void ConnectWatchFolderControls();
  void ShowPreferences(std::optional<bool> generalTab);
  void UpdateKeyringNote();
  // The window the watch folder's alerts go on.
  QWidget* WatchAlertWindow() const;
  QDialog* preferencesDialogOutlet = nullptr;
  std::unique_ptr<Ui::PreferencesWindow> prefUi_;
  bool preferencesTabFilled_ = false;
  QToolBar* prefToolbarOutlet = nullptr;
  QButtonGroup* sourceFileDeletOrMoveMatrix_ = nullptr;
  std::unique_ptr<PasswordKeyring> keyring_;
  QPointer<QFileDialog> watchFolderChooser_;

  // Watch folder
  void ShowWatchAlert(const char* key);
  void ShowWatchAlertText(const QString& text);
  bool StartWatching();
  void StopWatching();
  // The watched folder went away under a running watch.
  void WatchedFolderGone();
  // Quitting: the running batch ends after its document; waits for it.
  void EndWatchBatches();
  std::optional<std::chrono::milliseconds> RunWatchBatch();
  std::optional<QString> watchFolderURLs_[3];
  bool m_Watching = false;
  std::unique_ptr<FolderNotifier> iNotifier;
  QSocketNotifier* notifierWatcher_ = nullptr;
  // Read by the watch queue's worker when a batch begins; made at each
  // start, dropped at the stop. A batch keeps the one it began with, and
  // with it the folder's lock, until it ends.
  mutable std::mutex watchSettingsLock_;
  std::shared_ptr<WatchSession> watchSession_;
  // Used by the watch queue's worker only.
  std::unique_ptr<WatchBatch> watchBatch_;
  std::once_flag watchQueueCreated_;
  std::unique_ptr<WatchQueue> watchQueue_;
  // Set when the window goes away: the running batch stops after its file.
  std::atomic<bool> watchQuitting_{false};
};

}  // namespace pictavel
