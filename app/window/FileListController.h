// The list of documents to convert: the Add panels and the adding options
// beside the list,
// the adding threads that open each document (asking for its password when
// it has one), the table with its sorting, selection, removal, drops and
// context menu.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "window/FileListItem.h"

class QAbstractButton;
class QFileDialog;
class QMenu;
class QWidget;

namespace Ui {
class AddAccessoryView;
class PasswordDialog;
}  // namespace Ui

namespace pictavel {

namespace platform {
class PdfDocument;
}

class AddPanel;
class AppDelegate;
class MainThreadHandOver;
class FileListTableModel;
class ImageListTableView;
class ProgressHUDView;

class FileListController : public QObject {
  Q_OBJECT

 public:
  explicit FileListController(AppDelegate& owner);
  ~FileListController() override;

  // Makes the list's model, the table's look, the spinner, the adding
  // options below the list, the password sheet and the context menu.
  void LoadInterface();
  // Waits for the adding threads, which stop at their next step once the
  // hand-over is shut down.
  void JoinAddingThreads();

  FileListTableModel* fileList() const { return imageArray_; }
  ImageListTableView* imageListTable() const;
  ProgressHUDView* addSpinView() const { return addSpinView_; }
  QMenu* imageListContextMenu() const { return contextMenu_; }
  QWidget* addAccessoryView() const { return accessoryView_; }
  bool isEmpty() const;

  // --- Adding documents (FileListController.cpp)
  void AddFilesOrFolder();
  // Add Folder: a folder chooser, the desktop's own where there is one.
  void AddFolder();
  // The Add panel ended with OK on `urls`: a batch with the adding options,
  // appending.
  void AddPanelDidEnd(const QList<QUrl>& urls);
  void AddRecursiveCheckAction();
  // The adding options as stored in the general preferences, and put back
  // from them (an absent value keeps the box as it is).
  QVariantMap AddOptionValues() const;
  void ShowStoredAddOptions(const QVariantMap& preferences);
  // The program was asked to open these files (arguments, a second start).
  void OpenFiles(const QStringList& paths);
  // Starts an adding thread; without `index` the batch appends at the
  // list's length when it starts.
  void StartAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive, std::optional<int> index);
  // Number of adding batches started and not yet finished.
  int RunningAddingBatches() const { return runningBatches_.load(); }
  void StartAddSpinning();
  void StopAddSpinning();
  void ClearPasswordState();

  // --- Password prompt (FileListPasswordPrompt.cpp)
  QWidget* passwordDialog() const;
  void PasswordButtonAction(QAbstractButton* button);

  // --- The table (FileListTable.cpp)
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

 signals:
  // An adding batch has ended (after its reload and selection).
  void addingBatchFinished(int insertedCount);

 private:
  void BuildContextMenu();

  // Adding (worker side)
  void RunAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive, std::optional<int> fromIndex);
  int AddUrlsObjIntoArray(const QList<QUrl>& urls, bool maintainDirTree, bool addRecursive, int& index);
  void WalkFolder(const QUrl& folderURL, const QString& folderPath, bool maintainDirTree, bool addRecursive,
                  int& index, int& inserted);
  bool InsertObjectIntoArray(const QUrl& url, const std::optional<QUrl>& parentFolder, bool maintainDirTree,
                             int& index);
  void ReapFinishedBatches();

  // Password (worker side, then main)
  std::optional<QString> UnlockPasswordProtectedFile(platform::PdfDocument& document, const QUrl& url);
  void beginPasswordSheet();
  void endPasswordSheet();
  void passwordSheetDidEnd();
  void RecordPasswordAnswer(QAbstractButton* button);
  void BuildPasswordSheet();

  AppDelegate& owner_;
  MainThreadHandOver& handOver_;
  FileListTableModel* imageArray_ = nullptr;
  ProgressHUDView* addSpinView_ = nullptr;
  QMenu* contextMenu_ = nullptr;

  // Add panels and the adding options
  QPointer<AddPanel> addPanel_;
  QPointer<QFileDialog> addFolderPanel_;
  QWidget* accessoryView_ = nullptr;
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

  // Password state of the running batch. The flags are written on the main
  // thread while the adding thread waits, and read by it afterwards.
  std::atomic<bool> skipCurrentPasswordFile_{false};
  std::atomic<bool> cancelPasswordFiles_{false};
  std::atomic<bool> applyToAllPasswordFiles_{false};
  std::optional<QString> applyToAllPassword_;
  QString passwordFieldText_;  // the field's text when a button was pressed
  int passwordResponseCode_ = -1;
  bool passwordAnswerRecorded_ = false;
  QWidget* passwordDialog_ = nullptr;
  std::unique_ptr<Ui::PasswordDialog> passwordUi_;
};

}  // namespace pictavel
