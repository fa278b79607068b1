// Adding documents to the list: the Add panels, files opened by the system,
// and the adding batches that walk folders and open each document on a
// thread of their own.
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/AddPanel.h"
#include "window/AppDelegate.h"
#include "window/FileListController.h"
#include "window/FileListTableModel.h"
#include "window/InputDocument.h"
#include "widgets/ImageListTableView.h"
#include "widgets/ProgressHUDView.h"
#include "desktop/PreferencesFile.h"
#include "pictavel/PdfDocument.h"
#include "ui_AddAccessoryView.h"
#include "ui_MainWindow.h"
#include "ui_PasswordDialog.h"

namespace pictavel {
namespace {

// Each way of adding documents ends in StartAddingBatch, which gives the URLs to a new thread.
// That thread takes addingLock_, fixes the insertion row, then visits the URLs one by one,
// descending into folders, and hands each document it can open to the main thread for insertion.
// The widgets and the list model are touched on the main thread only, so the worker passes through
// handOver_ and waits; once that is shut down, the loops stop. The password answers are shared by
// all documents of one batch and cleared around it. LoadInterface has to run before anything that
// uses the list or the option boxes.
constexpr int kRowHeight = 48;

}  // namespace

FileListController::FileListController(AppDelegate& owner) : owner_(owner), handOver_(owner.handOver()) {}

// The threads' lambdas hold this, so they must end before the members go. Destroying a std::thread
// that is still joinable would also terminate the program.
FileListController::~FileListController() { JoinAddingThreads(); }

// When called on the main thread, the hand-over has to be shut down first: a batch waiting for the
// main thread could otherwise never end, and neither would the join.
void FileListController::JoinAddingThreads() {
  for (AddingThread& adding : addingThreads_) {
    if (adding.thread.joinable()) adding.thread.join();
  }
  addingThreads_.clear();
}

ImageListTableView* FileListController::imageListTable() const { return owner_.mainWindowUi()->imageListTable; }

// The model exists only after LoadInterface; before that imageArray_ is null.
bool FileListController::isEmpty() const { return imageArray_->isEmpty(); }

void FileListController::LoadInterface() {
  // The adding options sit right below the list, not in the Add panel: the
  // desktop's file chooser has no room for them.
  Ui::MainWindow& windowUi = *owner_.mainWindowUi();
  accessoryView_ = new QWidget(windowUi.windowView);
  accessoryUi_ = std::make_unique<Ui::AddAccessoryView>();
  accessoryUi_->setupUi(accessoryView_);
  // The position is looked up in the layout, so the options stay directly under the table even if
  // other widgets are added above it.
  windowUi.windowViewLayout->insertWidget(windowUi.windowViewLayout->indexOf(windowUi.imageListTable) + 1,
                                          accessoryView_);

  BuildPasswordSheet();

  imageArray_ = new FileListTableModel(this);
  ImageListTableView* table = imageListTable();
  // The model comes before the header settings because the per-column calls below need existing
  // sections.
  table->setModel(imageArray_);
  table->setIconSize(QSize(42, 42));
  table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = table->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setMinimumSectionSize(36);
  // This sets the mode of all sections at once, so it must precede the Stretch of the path column,
  // which it would otherwise overwrite.
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(FileListTableModel::FilePathColumn, QHeaderView::Stretch);
  header->resizeSection(FileListTableModel::IndexColumn, 48);
  header->resizeSection(FileListTableModel::IconColumn, 56);
  header->resizeSection(FileListTableModel::NumOfPagesColumn, 72);
  header->resizeSection(FileListTableModel::SizeColumn, 120);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  addSpinView_ = new ProgressHUDView(table);
  addSpinView_->setObjectName(QStringLiteral("addSpinView"));

  BuildContextMenu();
  // For a scroll area such as this table, Qt reports the position in viewport coordinates, hence
  // the mapping through viewport() and not through the table.
  connect(table, &QWidget::customContextMenuRequested, this,
          [this, table](const QPoint& at) { contextMenu_->popup(table->viewport()->mapToGlobal(at)); });
  connect(header, &QHeaderView::sectionClicked, this, &FileListController::HeaderClicked);
  connect(imageArray_, &FileListTableModel::filesDropped, this, &FileListController::AcceptDrop);
  connect(accessoryUi_->mAddRecursiveCheckBoxButton, &QCheckBox::toggled, this,
          &FileListController::AddRecursiveCheckAction);
}

// The menu shows the main window's own actions, not copies, so enabling, disabling or triggering
// one of them has the same effect here as in the window.
void FileListController::BuildContextMenu() {
  const Ui::MainWindow& ui = *owner_.mainWindowUi();
  contextMenu_ = new QMenu(ui.imageListTable);
  contextMenu_->setObjectName(QStringLiteral("imageListContextMenu"));
  contextMenu_->addAction(ui.addToolbarItem);
  contextMenu_->addAction(ui.addFolderMenuItem);
  contextMenu_->addSeparator();
  contextMenu_->addAction(ui.exportToolbarItem);
  contextMenu_->addAction(ui.exportAllToolbarItem);
  contextMenu_->addSeparator();
  contextMenu_->addAction(ui.selectAllMenuItem);
  contextMenu_->addAction(ui.removeToolbarItem);
  contextMenu_->addAction(ui.removeAllToolbarItem);
  contextMenu_->addSeparator();
  contextMenu_->addAction(ui.revealInFinderContextMenuItem);
}

void FileListController::AddFilesOrFolder() {
  if (addPanel_ == nullptr) {
    //% "Add Documents"
    addPanel_ = new AddPanel(owner_.window(), qtTrId("OpenDialogTitle"),
                             //% "Add"
                             qtTrId("OpenDialogButton"));
    addPanel_->setObjectName(QStringLiteral("addPanel"));
    // Connected once, when the panel is made. The panel is reused on later calls, and a second
    // connection would start two batches for one OK.
    connect(addPanel_, &QDialog::finished, this, [this](int result) {
      if (result == QDialog::Accepted) AddPanelDidEnd(addPanel_->chosenURLs());
    });
  }
  addPanel_->open();
}

void FileListController::AddFolder() {
  // The panel deletes itself on closing, which sets the QPointer back to null. Until then a
  // further call does nothing, so there is at most one folder panel.
  if (addFolderPanel_ != nullptr) return;
  //% "Add Folder"
  auto* panel = new QFileDialog(owner_.window(), qtTrId("AddFolderDialogTitle"));
  panel->setObjectName(QStringLiteral("addFolderPanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setLabelText(QFileDialog::Accept, qtTrId("OpenDialogButton"));
  panel->setWindowModality(Qt::WindowModal);
  connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
    const QList<QUrl> chosen = panel->selectedUrls();
    if (result == QDialog::Accepted && !chosen.isEmpty()) AddPanelDidEnd({chosen.first()});
  });
  addFolderPanel_ = panel;
  panel->open();
}

QVariantMap FileListController::AddOptionValues() const {
  return {{QLatin1String(pref::kAddFromSubfolders), accessoryUi_->mAddRecursiveCheckBoxButton->isChecked()},
          {QLatin1String(pref::kKeepFolderStructure), accessoryUi_->mMaintainDirCheckBoxButton->isChecked()}};
}

void FileListController::ShowStoredAddOptions(const QVariantMap& preferences) {
  // BoolOf yields no value for an absent entry, and the box is then left alone.
  if (const auto recursive = BoolOf(preferences.value(QLatin1String(pref::kAddFromSubfolders))))
    accessoryUi_->mAddRecursiveCheckBoxButton->setChecked(*recursive);
  if (const auto keepTree = BoolOf(preferences.value(QLatin1String(pref::kKeepFolderStructure))))
    accessoryUi_->mMaintainDirCheckBoxButton->setChecked(*keepTree);
  // Called directly because toggled is not emitted when setChecked leaves the state unchanged, and
  // the maintain box must match in that case too.
  AddRecursiveCheckAction();
}

void FileListController::AddPanelDidEnd(const QList<QUrl>& urls) {
  // The boxes are read here, on the main thread, and travel as plain values, so a later click does
  // not alter a batch already started.
  const bool addRecursive = accessoryUi_->mAddRecursiveCheckBoxButton->isChecked();
  // Keeping the tree only means something when sub-folders are walked.
  const bool maintainDirTree = accessoryUi_->mMaintainDirCheckBoxButton->isChecked() && addRecursive;
  StartAddingBatch(urls, maintainDirTree, addRecursive, std::nullopt);
}

void FileListController::AddRecursiveCheckAction() {
  const bool recursive = accessoryUi_->mAddRecursiveCheckBoxButton->isChecked();
  // The maintain box keeps its own state; it only takes effect with recursion.
  accessoryUi_->mMaintainDirCheckBoxButton->setEnabled(recursive);
}

void FileListController::OpenFiles(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    // Relative paths are resolved now against the current directory, so the batch does not depend
    // on it later.
    urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  }
  if (urls.isEmpty()) return;
  // Files opened this way ignore the option boxes: sub-folders are walked and the folder tree is
  // not kept.
  StartAddingBatch(urls, false, true, static_cast<int>(imageArray_->rowCount()));
}

void FileListController::ReapFinishedBatches() {
  for (auto it = addingThreads_.begin(); it != addingThreads_.end();) {
    // The flag is the last thing a thread sets, so this join hardly waits and a batch still at
    // work is passed over.
    if (it->finished->load()) {
      it->thread.join();
      it = addingThreads_.erase(it);
    } else {
      ++it;
    }
  }
}

void FileListController::StartAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive,
                                   std::optional<int> index) {
  ReapFinishedBatches();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // Counted before the thread exists, so a batch waiting for the lock is already included in
  // RunningAddingBatches.
  ++runningBatches_;
  // The flag is shared between thread and entry, so it stays valid when the vector moves or erases
  // its entries.
  addingThreads_.push_back({std::thread([this, urls = std::move(urls), maintainDirTree, addRecursive, index, finished] {
                              RunAddingBatch(urls, maintainDirTree, addRecursive, index);
                              --runningBatches_;
                              finished->store(true);
                            }),
                            finished});
}

void FileListController::StartAddSpinning() {
  owner_.SetEnableDisableControlWhileConversion(CommandState::Busy);
  addSpinView_->StartAddSpinning();
}

void FileListController::StopAddSpinning() {
  addSpinView_->StopAddSpinning();
  owner_.SetEnableDisableControlWhileConversion(CommandState::Idle);
}

void FileListController::RunAddingBatch(QList<QUrl> urls, bool maintainDirTree, bool addRecursive,
                                 std::optional<int> fromIndex) {
  // Batches run one after another, in the order they obtain the lock.
  std::lock_guard lock(addingLock_);
  int firstIndex = 0;
  // A false result means the hand-over was shut down: the batch ends without touching the list and
  // without the finished signal.
  if (!handOver_.RunAndWait([&] {
        StartAddSpinning();
        const int length = imageArray_->rowCount();
        // Without a given row the batch appends. With 5 rows, a request for row 9 becomes 5 and a
        // request for row 2 stays 2.
        firstIndex = std::clamp(fromIndex.value_or(length), 0, length);
      })) {
    return;
  }
  int index = firstIndex;
  // index moves on with each insertion while firstIndex stays. Starting at 2 with three documents
  // added, index ends at 5 and rows 2 to 4 get selected.
  const int inserted = AddUrlsObjIntoArray(urls, maintainDirTree, addRecursive, index);
  handOver_.RunAndWait([&] {
    StopAddSpinning();
    if (inserted > 0) {
      SelectRowStartingAtRow(firstIndex, inserted);
      owner_.ResetUIControls();
    }
    // Emitted on the main thread, also when nothing was added.
    emit addingBatchFinished(inserted);
  });
}

void FileListController::ClearPasswordState() {
  skipCurrentPasswordFile_ = false;
  cancelPasswordFiles_ = false;
  applyToAllPasswordFiles_ = false;
  applyToAllPassword_.reset();
}

int FileListController::AddUrlsObjIntoArray(const QList<QUrl>& urls, bool maintainDirTree, bool addRecursive, int& index) {
  // An answer given for all files holds for one batch only, so the state is cleared before the
  // first document and again after the last.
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
    // Cancelling a password prompt ends the whole batch, but documents inserted before it stay in
    // the list and are counted.
    if (cancelPasswordFiles_) break;
  }
  ClearPasswordState();
  return inserted;
}

void FileListController::WalkFolder(const QUrl& folderURL, const QString& folderPath, bool maintainDirTree,
                             bool addRecursive, int& index, int& inserted) {
  // Hidden entries are left out (QDir::Hidden is not asked for); the
  // contents of packages and of symbolic links to folders are not walked.
  const QFileInfoList entries =
      QDir(folderPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (handOver_.IsShutDown()) return;
    if (entry.isDir()) {
      if (addRecursive && !entry.isSymLink() && !IsPackageFolder(entry)) {
        // folderURL is passed on unchanged at every depth, so a nested document records the folder
        // that was added, not the one directly around it.
        WalkFolder(folderURL, entry.absoluteFilePath(), maintainDirTree, addRecursive, index, inserted);
      }
    } else if (InsertObjectIntoArray(QUrl::fromLocalFile(entry.absoluteFilePath()), folderURL, maintainDirTree,
                                     index)) {
      ++inserted;
    }
    if (cancelPasswordFiles_) return;
  }
}

// Returns true only when the item is in the list, and only then advances index. Any refusal leaves
// both as they were, so the caller simply goes on with the next file.
bool FileListController::InsertObjectIntoArray(const QUrl& url, const std::optional<QUrl>& parentFolder,
                                        bool maintainDirTree, int& index) {
  const QString path = url.toLocalFile();
  if (!IsSupportedInputFile(path)) return false;
  const std::unique_ptr<platform::PdfDocument> document =
      platform::PdfDocument::CreateWithPath(QFile::encodeName(path).toStdString());
  if (document == nullptr) return false;

  QString password;
  if (document->IsEncrypted()) {
    // A document that unlocks here but does not allow copying still goes on to the password
    // handling below.
    if (document->UnlockWithPassword("") && document->AllowsCopying()) {
      password.clear();
    } else if (skipCurrentPasswordFile_ && applyToAllPasswordFiles_) {
      return false;  // Skip with apply-to-all earlier in this batch
    } else {
      const std::optional<QString> typed = UnlockPasswordProtectedFile(*document, url);
      // No password means this document is left out; whether the batch goes on is decided by the
      // callers through cancelPasswordFiles_.
      if (!typed) return false;
      password = *typed;
    }
  }

  const DocumentFacts facts = ReadDocumentFacts(*document);
  auto item = std::make_shared<FileListItem>();
  item->FilePath = url;
  item->NumOfPages = facts.pageCount;
  item->Icon = facts.icon;
  item->Width = facts.width;
  item->Height = facts.height;
  // The document opened here is closed on return. The export opens the file again and unlocks it
  // with this stored password.
  item->Password = password;
  // The export mirrors the folders below this one. With /a/in added and /a/in/x/y.pdf found, the
  // output goes to x below the destination.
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
