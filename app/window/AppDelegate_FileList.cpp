// Adding documents to the list: the Add panel, files opened by the system,
// and the adding batches that walk folders and open each document on a
// thread of their own.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>

#include <algorithm>

#include "widgets/AddPanel.h"
#include "window/AppDelegate.h"
#include "window/FileListTableModel.h"
#include "window/InputDocument.h"
#include "widgets/ProgressHUDView.h"
#include "pictavel/PdfDocument.h"
#include "ui_AddAccessoryView.h"

namespace pictavel {

// The panel is built on first use and kept, so the finished handler is connected once and one
// acceptance starts one batch. open() returns at once; the chosen URLs arrive later through that
// handler.
void AppDelegate::AddFilesOrFolder() {
  if (addPanel_ == nullptr) {
    //% "Add Documents"
    addPanel_ = new AddPanel(window_.get(), qtTrId("OpenDialogTitle"),
                             //% "Add"
                             qtTrId("OpenDialogButton"), mMaintainDirAccessoryView);
    addPanel_->setObjectName(QStringLiteral("addPanel"));
    connect(addPanel_, &QDialog::finished, this, [this](int result) {
      if (result == QDialog::Accepted) AddPanelDidEnd(addPanel_->chosenURLs());
    });
  }
  addPanel_->open();
}

void AppDelegate::AddPanelDidEnd(const QList<QUrl>& urls) {
  const bool addRecursive = accessoryUi_->mAddRecursiveCheckBoxButton->isChecked();
  // Keeping the tree only means something when sub-folders are walked.
  const bool maintainDirTree = accessoryUi_->mMaintainDirCheckBoxButton->isChecked() && addRecursive;
  // Without a row, the batch appends at the end of the list as it stands when its turn comes, not
  // as it is now.
  StartAddingBatch(urls, maintainDirTree, addRecursive, std::nullopt);
}

void AppDelegate::AddRecursiveCheckAction() {
  const bool recursive = accessoryUi_->mAddRecursiveCheckBoxButton->isChecked();
  // The maintain box keeps its own state; it only takes effect with recursion.
  accessoryUi_->mMaintainDirCheckBoxButton->setEnabled(recursive);
  accessoryUi_->mMaintainDirEditBox->setEnabled(recursive);
}

// Relative paths are resolved here against the current directory, before the work moves to another
// thread. The insertion row is also fixed now, from the present row count; RunAddingBatch clamps
// it in case the list has become shorter by then.
void AppDelegate::OpenFiles(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  }
  if (urls.isEmpty()) return;
  StartAddingBatch(urls, false, true, static_cast<int>(imageArray_->rowCount()));
}

// Joins only threads that have set their flag as their last step, so the caller waits no longer
// than a thread needs to return. The join must come before the erase: destroying a joinable
// std::thread ends the program.
void AppDelegate::ReapFinishedBatches() {
  for (auto it = addingThreads_.begin(); it != addingThreads_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = addingThreads_.erase(it);
    } else {
      ++it;
    }
  }
}

void AppDelegate::StartAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive,
                                   std::optional<int> index) {
  ReapFinishedBatches();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // Counted before the thread exists, so the batch shows as running at once and the thread's
  // decrement cannot come first.
  ++runningBatches_;
  addingThreads_.push_back({std::thread([this, urls = std::move(urls), maintainDirTree, addRecursive, index, finished] {
                              RunAddingBatch(urls, maintainDirTree, addRecursive, index);
                              --runningBatches_;
                              // Set last, after all use of this object's members, since it allows
                              // the thread to be joined. The thread and the list entry share
                              // ownership of the flag.
                              finished->store(true);
                            }),
                            finished});
}

void AppDelegate::StartAddSpinning() {
  SetEnableDisableControlWhileConversion(kStateBusy);
  addSpinView_->StartAddSpinning();
}

void AppDelegate::StopAddSpinning() {
  addSpinView_->StopAddSpinning();
  SetEnableDisableControlWhileConversion(kStateIdle);
}

// Runs on the adding thread. Window and list work is handed to the main thread in short steps,
// while walking folders and opening documents stays here. If the first hand-over fails, nothing is
// added and no finish is announced.
void AppDelegate::RunAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive,
                                 std::optional<int> fromIndex) {
  // Batches run one after another, in the order they obtain the lock.
  std::lock_guard lock(addingLock_);
  int firstIndex = 0;
  if (!handOver_.RunAndWait([&] {
        StartAddSpinning();
        const int length = imageArray_->rowCount();
        // In a list of 5 rows, a requested 12 becomes 5, and no request also gives 5.
        firstIndex = std::clamp(fromIndex.value_or(length), 0, length);
      })) {
    return;
  }
  // This copy moves on with each insertion while firstIndex stays: starting at 5 with three
  // documents added, index ends at 8 and rows 5 to 7 are selected.
  int index = firstIndex;
  const int inserted = AddUrlsObjIntoArray(urls, maintainDirTree, addRecursive, index);
  handOver_.RunAndWait([&] {
    StopAddSpinning();
    if (inserted > 0) {
      SelectRowStartingAtRow(firstIndex, inserted);
      ResetUIControls();
    }
    // Sent even when nothing was inserted, so listeners also learn of a batch that added no
    // documents.
    emit addingBatchFinished(inserted);
  });
}

// The answers given at password prompts hold for one batch. AddUrlsObjIntoArray clears them before
// and after its loop, so a skip, a cancel or a shared password does not carry over to the next
// batch.
void AppDelegate::ClearPasswordState() {
  m_skipCurrentPasswordProtectFile = false;
  m_CancelPasswordProtectFile = false;
  m_applyAllPasswordProtectFile = false;
  m_applyToAllPassword.reset();
}

int AppDelegate::AddUrlsObjIntoArray(const QList<QUrl>& urls, bool maintainDirTree, bool addRecursive, int& index) {
  ClearPasswordState();
  int inserted = 0;
  for (const QUrl& url : urls) {
    if (handOver_.IsShutDown()) break;
    const QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) {
      WalkFolder(url, path, maintainDirTree, addRecursive, index, inserted);
    } else if (InsertObjectIntoArray(url, std::nullopt, false, index)) {
      ++inserted;
    }
    // Cancelling ends the batch but keeps what it has already inserted, which still counts in the
    // result.
    if (m_CancelPasswordProtectFile) break;
  }
  ClearPasswordState();
  return inserted;
}

// Walks depth first in name order. folderURL stays the folder the user chose through every level,
// so with A chosen, a document in A/B records A as its parent, not B. index and inserted are
// shared by reference, so nested calls continue the same run of rows.
void AppDelegate::WalkFolder(const QUrl& folderURL, const QString& folderPath, bool maintainDirTree,
                             bool addRecursive, int& index, int& inserted) {
  // Hidden entries are left out (QDir::Hidden is not asked for); the
  // contents of packages and of symbolic links to folders are not walked.
  const QFileInfoList entries =
      QDir(folderPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (handOver_.IsShutDown()) return;
    if (entry.isDir()) {
      if (addRecursive && !entry.isSymLink() && !IsPackageFolder(entry)) {
        WalkFolder(folderURL, entry.absoluteFilePath(), maintainDirTree, addRecursive, index, inserted);
      }
    } else if (InsertObjectIntoArray(QUrl::fromLocalFile(entry.absoluteFilePath()), folderURL, maintainDirTree,
                                     index)) {
      ++inserted;
    }
    if (m_CancelPasswordProtectFile) return;
  }
}

// Returns true only when a row was added, and index advances only then; unsupported, unreadable,
// skipped and refused documents leave both the list and the index unchanged.
bool AppDelegate::InsertObjectIntoArray(const QUrl& url, const std::optional<QUrl>& parentFolder,
                                        bool maintainDirTree, int& index) {
  const QString path = url.toLocalFile();
  if (!IsSupportedInputFile(path)) return false;
  const std::unique_ptr<platform::PdfDocument> document =
      platform::PdfDocument::CreateWithPath(QFile::encodeName(path).toStdString());
  if (document == nullptr) return false;

  QString password;
  if (document->IsEncrypted()) {
    // Both must hold: a document that unlocks here but does not allow copying still goes on to the
    // skip check and the prompt.
    if (document->UnlockWithPassword("") && document->AllowsCopying()) {
      password.clear();
    } else if (m_skipCurrentPasswordProtectFile && m_applyAllPasswordProtectFile) {
      return false;  // Skip with apply-to-all earlier in this batch
    } else {
      const std::optional<QString> typed = UnlockPasswordProtectedFile(*document, url);
      // Only this document is dropped here; the calling loops look at the cancel flag to decide
      // whether the batch goes on.
      if (!typed) return false;
      password = *typed;
    }
  }

  // Read on the adding thread, before the hand-over, so the main thread is held up only for the
  // fallback icon and the insertion.
  const DocumentFacts facts = ReadDocumentFacts(*document);
  auto item = std::make_shared<FileListItem>();
  item->FilePath = url;
  item->NumOfPages = facts.pageCount;
  item->Icon = facts.icon;
  item->Width = facts.width;
  item->Height = facts.height;
  item->Password = password;
  if (maintainDirTree && parentFolder) item->ParentFolderName = *parentFolder;

  // The list changes on the main thread only; waiting keeps `index` exact.
  const bool handedOver = handOver_.RunAndWait([&] {
    if (!item->Icon) {
      // Theme icons are made on the main thread.
      if (const QImage icon = FileTypeIcon(path); !icon.isNull()) item->Icon = icon;
    }
    imageArray_->insertItem(index, item);
  });
  if (!handedOver) return false;
  ++index;
  return true;
}

}  // namespace pictavel
