// The one controller of the main window: its start-up, commands and their
// enabling, the file list and how documents are added to it, the password
// prompt, and the table. Each concern lives in its own AppDelegate_*.cpp.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AppSettings.h"
#include "FileListItem.h"
#include "MainThreadHandOver.h"

class QAbstractButton;
class QAction;
class QMainWindow;
class QMenu;
class QPushButton;

namespace Ui {
class MainWindow;
class AddAccessoryView;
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

  // --- Conversion hooks: the options panel and the export complete these
  // (AppDelegate_ConvertHooks.cpp holds their stand-ins).
  void ExportAction();     // Convert: the selected documents
  void ExportAllAction();  // Convert All: every document
  void ExportCommand(bool allItems);
  bool ISExportOptionValid();
  bool CheckConvertOptionsAreValid(QWidget* resolutionControl);
  void Export();
  void ExportToImages();
  bool IsExportRunning() const;
  void ResetProgressSheet();
  void ArrangeOptionControls();
  void ReadConversionOptionPreferences();
  void SetImageTypeSecondaryOption();
  void WriteGeneralPrefOptions();

  // Export state, shared with the export thread.
  QList<FileListItemRef> sourceURLs;
  QString destinationURL;
  std::atomic<bool> isConversionCancelled{false};

 signals:
  // An adding batch has ended (after its reload and selection).
  void addingBatchFinished(int insertedCount);

 private:
  // Setup
  void LoadInterface();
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
};

}  // namespace pictavel
