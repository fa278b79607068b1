// Adding documents: which files a folder yields, what an item holds, the
// password prompt, the command states around a batch, and files handed over
// by a second start.
#include <QFileDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>

#include "widgets/ProgressHUDView.h"
#include "desktop/SingleInstance.h"
#include "WindowTestSupport.h"

using namespace pictavel;
using namespace pictavel::test;

namespace {

// Object names of the password sheet's buttons. A PasswordAnswer gives one of them as its second
// field, after the text to type and before the optional apply-to-all flag.
const char* const kOk = "passwordOkayButtonOutlet";
const char* const kSkip = "passwordSkipButtonOutlet";
const char* const kCancel = "passwordCancelButtonOutlet";

// Strips the folders so that results can be compared with the bare corpus names in the data rows.
// Order and duplicates are kept, and an empty list stays empty.
QStringList FileNames(const QStringList& paths) {
  QStringList names;
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  return names;
}

}  // namespace

// Lets a list of answers travel through QVariant in the data rows. The macro specialises a Qt
// template, so it has to stand at global scope, outside the namespaces above.
Q_DECLARE_METATYPE(pictavel::test::PasswordAnswer)

class FileListTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each data row, so no row sees the list, options or passwords of
  // another. The window is shown because isVisible() on a child stays false while its window is
  // hidden.
  void init() {
    delegate_ = std::make_unique<AppDelegate>(AppSettings{});
    delegate_->window()->show();
  }
  // Runs after each row, failed ones included. A test may already have reset the pointer itself; a
  // second reset on null does nothing.
  void cleanup() { delegate_.reset(); }

  void commandStates_data();
  void commandStates();
  void revealNeedsExactlyOneRow();
  void addingOptionsSitBesideTheList();
  void addPanelAddsTheChosenFiles();
  void addFolderAddsItsDocuments();
  void addingFolder_data();
  void addingFolder();
  void itemKeysAndCells_data();
  void itemKeysAndCells();
  void passwordPrompt_data();
  void passwordPrompt();
  void openFilesGoToTheRunningWindow();
  void closingWhileASheetWaitsReleasesTheBatch();

 private:
  // Meant for files that raise no password sheet, since nothing here answers one. QVERIFY returns
  // only from this helper: a failed wait marks the test as failed, but the caller's next lines
  // still run.
  void AddAndWait(const QStringList& paths) {
    delegate_->OpenFiles(paths);
    QVERIFY(WaitForBatches(*delegate_));
  }
  std::unique_ptr<AppDelegate> delegate_;
};

// Convert group, remove group, add, select all: what a person can use.
void FileListTest::commandStates_data() {
  // The moment selects the setup branch in commandStates(); the three flags are the enabled states
  // expected once that setup is done.
  QTest::addColumn<QString>("moment");
  QTest::addColumn<bool>("convert");
  QTest::addColumn<bool>("remove");
  QTest::addColumn<bool>("add");
  QTest::newRow("fresh start") << "fresh" << false << false << true;
  QTest::newRow("after adding") << "added" << true << true << true;
  QTest::newRow("while a batch runs") << "busy" << false << false << false;
  // Convert does not simply follow the row count. The list is empty here, as at a fresh start, yet
  // a finished batch leaves convert enabled, while remove still needs rows. Remove All then turns
  // both off.
  QTest::newRow("batch that found nothing") << "nothing" << true << false << true;
  QTest::newRow("after Remove All") << "removedAll" << false << false << true;
}

void FileListTest::commandStates() {
  QFETCH(QString, moment);
  QFETCH(bool, convert);
  QFETCH(bool, remove);
  QFETCH(bool, add);
  QTemporaryDir empty;
  if (moment == QLatin1String("added") || moment == QLatin1String("removedAll")) {
    AddAndWait({CorpusFile(QStringLiteral("tracemonkey.pdf"))});
    // The batch must be over before this point: triggering a disabled action does nothing, and the
    // remove commands are disabled while a batch runs.
    if (moment == QLatin1String("removedAll")) Find<QAction>(*delegate_, "removeAllToolbarItem")->trigger();
  } else if (moment == QLatin1String("nothing")) {
    AddAndWait({empty.path()});
  } else if (moment == QLatin1String("busy")) {
    // A protected document holds the batch at its password sheet.
    delegate_->OpenFiles({CorpusFile(QStringLiteral("enc-rc4-128-user.pdf"))});
    // The sheet appears some time after OpenFiles() is called, so the event loop has to run until
    // it is visible. The states below are then read with the batch still in progress.
    QTRY_VERIFY(delegate_->files().passwordDialog()->isVisible());
  }
  QCOMPARE(delegate_->files().addSpinView()->isVisible(), moment == QLatin1String("busy"));

  for (const char* name : {"exportToolbarItem", "exportAllToolbarItem"}) {
    QCOMPARE(Find<QAction>(*delegate_, name)->isEnabled(), convert);
  }
  for (const char* name : {"exportButton", "exportAllButton"}) {
    QCOMPARE(Find<QPushButton>(*delegate_, name)->isEnabled(), convert);
  }
  for (const char* name : {"removeToolbarItem", "removeAllToolbarItem", "selectAllMenuItem"}) {
    QCOMPARE(Find<QAction>(*delegate_, name)->isEnabled(), remove);
  }
  QCOMPARE(Find<QAction>(*delegate_, "addToolbarItem")->isEnabled(), add);
  QCOMPARE(Find<QAction>(*delegate_, "addFolderMenuItem")->isEnabled(), add);
  // Reads as an implication: reveal may be enabled only where remove is. The exact rule depends on
  // the selection and is checked in revealNeedsExactlyOneRow().
  QVERIFY(!Find<QAction>(*delegate_, "revealInFinderContextMenuItem")->isEnabled() || remove);

  // Menus and the context menu offer the same commands in the same states.
  for (QAction* entry : delegate_->files().imageListContextMenu()->actions()) {
    if (entry->isSeparator()) continue;
    const QString name = entry->objectName();
    if (name.startsWith(QLatin1String("export"))) QCOMPARE(entry->isEnabled(), convert);
    // Select all shares the state of the remove commands but not their name prefix, so it is
    // matched by its full name. Entries matching none of these names are passed over.
    if (name.startsWith(QLatin1String("remove")) || name == QLatin1String("selectAllMenuItem")) {
      QCOMPARE(entry->isEnabled(), remove);
    }
    if (name == QLatin1String("addToolbarItem")) QCOMPARE(entry->isEnabled(), add);
  }
  // Compares pointers, so the menu must hold the very same QAction as the toolbar. A second action
  // with equal text would fail here and could drift out of step.
  QVERIFY(Find<QMenu>(*delegate_, "fileMenu")->actions().contains(Find<QAction>(*delegate_, "exportToolbarItem")));
  QVERIFY(Find<QMenu>(*delegate_, "editMenu")->actions().contains(Find<QAction>(*delegate_, "removeToolbarItem")));

  if (moment == QLatin1String("busy")) {
    // Ends the batch that was held open for the state checks. One sheet was answered, and
    // cancelling at the first document leaves the list empty.
    QCOMPARE(AnswerPasswordSheets(*delegate_, {{QString(), kCancel}}), 1);
    QCOMPARE(delegate_->fileList()->rowCount(), 0);
  }
}

void FileListTest::revealNeedsExactlyOneRow() {
  AddAndWait({CorpusFile(QStringLiteral("tracemonkey.pdf")), CorpusFile(QStringLiteral("F1040.PDF"))});
  auto* reveal = Find<QAction>(*delegate_, "revealInFinderContextMenuItem");
  QVERIFY(!reveal->isEnabled());  // the batch selected both new rows
  // Goes from two selected rows to one, and clearSelection() below goes on to none, so both sides
  // of the single-row rule are covered.
  delegate_->files().SelectRowStartingAtRow(1, 1);
  QVERIFY(reveal->isEnabled());
  delegate_->imageListTable()->clearSelection();
  QVERIFY(!reveal->isEnabled());
}

// The adding options live in the window, where the desktop's own file
// chooser cannot hide them, and the Add panel may be the desktop's chooser.
void FileListTest::addingOptionsSitBesideTheList() {
  QWidget* options = delegate_->files().addAccessoryView();
  QVERIFY(options->isVisible());
  QCOMPARE(options->window(), delegate_->window());
  Find<QAction>(*delegate_, "addToolbarItem")->trigger();
  QFileDialog* panel = nullptr;
  // The panel is looked up again on each try because it may not exist yet right after the trigger.
  // The null check comes first, so isVisible() is never called on a missing panel.
  QTRY_VERIFY((panel = delegate_->window()->findChild<QFileDialog*>(QStringLiteral("addPanel"))) != nullptr &&
              panel->isVisible());
  QCOMPARE(panel->windowTitle(), QStringLiteral("Add Documents"));
  QCOMPARE(panel->windowModality(), Qt::WindowModal);
  // Only shows that the desktop's dialog has not been ruled out. Which dialog really appears
  // depends on the platform the test runs on.
  QVERIFY(!panel->testOption(QFileDialog::DontUseNativeDialog));
  QVERIFY(!panel->isAncestorOf(options));
  // Recursion off: the tree box cannot be used, but keeps its state.
  auto* recursive = options->findChild<QCheckBox*>(QStringLiteral("mAddRecursiveCheckBoxButton"));
  auto* maintain = options->findChild<QCheckBox*>(QStringLiteral("mMaintainDirCheckBoxButton"));
  maintain->setChecked(true);
  recursive->setChecked(false);
  QVERIFY(!maintain->isEnabled());
  QVERIFY(maintain->isChecked());
  panel->reject();
  QTRY_VERIFY(!panel->isVisible());
  // Rejecting the panel must not start a batch.
  QCOMPARE(delegate_->RunningAddingBatches(), 0);
  // Stored as they are, and put back from what was stored.
  const QVariantMap values = delegate_->files().AddOptionValues();
  // Both boxes are flipped after the values were taken, so the checks below can pass only if
  // ShowStoredAddOptions() really sets them. Unticking recursion again must also disable the tree
  // box.
  recursive->setChecked(true);
  maintain->setChecked(false);
  delegate_->files().ShowStoredAddOptions(values);
  QVERIFY(!recursive->isChecked());
  QVERIFY(maintain->isChecked() && !maintain->isEnabled());
}

// Choosing plain files goes through the dialog's own accept, which reports
// the result at once: the chosen files must already be known by then.
void FileListTest::addPanelAddsTheChosenFiles() {
  Find<QAction>(*delegate_, "addToolbarItem")->trigger();
  QFileDialog* panel = nullptr;
  QTRY_VERIFY((panel = delegate_->window()->findChild<QFileDialog*>(QStringLiteral("addPanel"))) != nullptr &&
              panel->isVisible());
  // The folder is set first because selectFile() gets a bare name, which is resolved against the
  // panel's current directory.
  panel->setDirectory(QStringLiteral(PICTAVEL_CORPUS_DIR));
  panel->selectFile(QStringLiteral("tracemonkey.pdf"));
  // accept() is protected in QFileDialog, so it is called by name through the meta-object system.
  QVERIFY(QMetaObject::invokeMethod(panel, "accept"));
  QTRY_VERIFY(!panel->isVisible());
  QVERIFY(WaitForBatches(*delegate_));
  QCOMPARE(delegate_->fileList()->rowCount(), 1);
}

// Folders, which the desktop's file chooser cannot pick next to files, have
// a command of their own.
void FileListTest::addFolderAddsItsDocuments() {
  QTemporaryDir tree;
  QVERIFY(CopyCorpus(QStringLiteral("rotate-inherited-90.pdf"), QDir(tree.path()).filePath(QStringLiteral("a.pdf"))));
  Find<QAction>(*delegate_, "addFolderMenuItem")->trigger();
  QFileDialog* panel = nullptr;
  QTRY_VERIFY((panel = delegate_->window()->findChild<QFileDialog*>(QStringLiteral("addFolderPanel"))) != nullptr &&
              panel->isVisible());
  QVERIFY(!panel->testOption(QFileDialog::DontUseNativeDialog));
  // No file is selected, so accepting the panel yields the folder itself, and its one document is
  // what gets listed.
  panel->setDirectory(tree.path());
  QVERIFY(QMetaObject::invokeMethod(panel, "accept"));
  QVERIFY(WaitForBatches(*delegate_));
  QCOMPARE(ListedPaths(*delegate_), QStringList{QDir(tree.path()).filePath(QStringLiteral("a.pdf"))});
}

void FileListTest::addingFolder_data() {
  QTest::addColumn<bool>("recursive");
  QTest::addColumn<bool>("maintain");
  QTest::addColumn<QStringList>("expected");  // relative to the chosen folder
  QTest::addColumn<bool>("keepsParent");
  // The order is case-sensitive, so the capital R of Report.PDF comes before the small a. Neither
  // the upper-case suffix, the .ai suffix nor a missing suffix keeps a document out.
  const QStringList top{QStringLiteral("Report.PDF"), QStringLiteral("a.pdf"), QStringLiteral("logo.ai"),
                        QStringLiteral("typecode")};
  // Folders are walked depth first, in name order.
  const QStringList all{QStringLiteral("Report.PDF"), QStringLiteral("a.pdf"),     QStringLiteral("logo.ai"),
                        QStringLiteral("sub/b.pdf"),  QStringLiteral("sub/deeper/c.pdf"), QStringLiteral("typecode")};
  QTest::newRow("recursion off") << false << false << top << false;
  // The tree box counts only together with recursion: ticked alone, it gives the same files and no
  // parent folder.
  QTest::newRow("recursion off, tree box on") << false << true << top << false;
  QTest::newRow("recursion on") << true << false << all << false;
  QTest::newRow("recursion on, tree kept") << true << true << all << true;
}

void FileListTest::addingFolder() {
  QFETCH(bool, recursive);
  QFETCH(bool, maintain);
  QFETCH(QStringList, expected);
  QFETCH(bool, keepsParent);
  QTemporaryDir tree;
  const QDir root(tree.path());
  const QString small = QStringLiteral("rotate-inherited-90.pdf");
  // Each of these is a copy of the same valid document, so only name and place can decide what is
  // left out. Hidden files, hidden folders and the inside of Bundle.app are missing from both
  // expected lists, even with recursion on.
  for (const char* name : {"a.pdf", "Report.PDF", "logo.ai", "typecode", ".hidden.pdf", "sub/b.pdf",
                           "sub/deeper/c.pdf", ".hiddendir/d.pdf", "Bundle.app/e.pdf", "sub/.f.pdf"}) {
    QVERIFY(CopyCorpus(small, root.filePath(QLatin1String(name))));
  }
  // The one file here that is no document; it must not be listed in any row.
  QFile notes(root.filePath(QStringLiteral("notes.txt")));
  QVERIFY(notes.open(QIODevice::WriteOnly));
  notes.write("not a document\n");
  notes.close();

  auto* accessory = delegate_->files().addAccessoryView();
  accessory->findChild<QCheckBox*>(QStringLiteral("mAddRecursiveCheckBoxButton"))->setChecked(recursive);
  accessory->findChild<QCheckBox*>(QStringLiteral("mMaintainDirCheckBoxButton"))->setChecked(maintain);
  // Hands over the folder as the panel's result without opening a panel, so the row depends only
  // on the two boxes set above.
  delegate_->files().AddPanelDidEnd({QUrl::fromLocalFile(tree.path())});
  QVERIFY(WaitForBatches(*delegate_));

  QStringList listed;
  for (const auto& item : delegate_->fileList()->items()) {
    listed << root.relativeFilePath(item->FilePath.toLocalFile());
    QCOMPARE(item->ParentFolderName.has_value(), keepsParent);
    // The parent is the folder that was chosen, not the one directly around the file:
    // sub/deeper/c.pdf still gets the root of the tree.
    if (keepsParent) QCOMPARE(*item->ParentFolderName, QUrl::fromLocalFile(tree.path()));
  }
  QCOMPARE(listed, expected);
  // The new rows are selected.
  QCOMPARE(delegate_->files().SelectedRows().size(), expected.size());
}

void FileListTest::itemKeysAndCells_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QString>("pages");
  QTest::addColumn<QString>("size");
  // Keys are compared in this order. Password is listed even when it is empty.
  const QStringList full{"FilePath", "NumOfPages", "Icon", "Width", "Height", "Password"};
  QTest::newRow("ordinary document") << CorpusFile("tracemonkey.pdf") << full << "14" << "612 x 792";
  QTest::newRow("crop box, not media box") << CorpusFile("boxes-crop-rotate.pdf") << full << "8" << "572 x 732";
  // Without a page there is nothing to measure, so Width and Height are absent and the size cell
  // shows a dash. An icon is still expected.
  QTest::newRow("no pages") << CorpusFile("zero-pages-empty.pdf")
                            << QStringList{"FilePath", "NumOfPages", "Icon", "Password"} << "0" << "-";
  // The empty file name makes the test write its own page of 99.6 by 50.4. The cell rounds to the
  // nearest whole number: 99.6 becomes 100 and 50.4 becomes 50, where cutting off would give 99
  // and rounding up 51.
  QTest::newRow("fractional page") << QString() << full << "1" << "100 x 50";
}

void FileListTest::itemKeysAndCells() {
  QFETCH(QString, file);
  QFETCH(QStringList, keys);
  QFETCH(QString, pages);
  QFETCH(QString, size);
  QTemporaryDir folder;
  if (file.isEmpty()) {
    file = folder.filePath(QStringLiteral("fraction.pdf"));
    QVERIFY(WriteOnePagePdf(file, "0 0 99.6 50.4"));
  }
  AddAndWait({file});
  FileListTableModel* list = delegate_->fileList();
  QCOMPARE(list->rowCount(), 1);
  const FileListItem& item = *list->items().first();
  QCOMPARE(item.Keys(), keys);
  QCOMPARE(item.FilePath, QUrl::fromLocalFile(file));
  // Qt treats a null and an empty string as equal, so this does not tell the two apart.
  QCOMPARE(item.Password, QString());
  QCOMPARE(list->cellText(0, FileListTableModel::IndexColumn), QStringLiteral("1"));
  QCOMPARE(list->cellText(0, FileListTableModel::NumOfPagesColumn), pages);
  QCOMPARE(list->cellText(0, FileListTableModel::SizeColumn), size);
  // Measured in device-independent pixels, so the check also holds on a high-density screen, where
  // the pixmap has more real pixels.
  if (item.Icon) QCOMPARE(item.Icon->deviceIndependentSize().toSize(), QSize(42, 42));
}

void FileListTest::passwordPrompt_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QList<PasswordAnswer>>("answers");
  // The number of sheets that must appear. The listed and passwords columns run in parallel: entry
  // n of one belongs to entry n of the other.
  QTest::addColumn<int>("sheets");
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<QStringList>("passwords");

  const QString user = QStringLiteral("enc-rc4-128-user.pdf");     // password "view"
  const QString user2 = QStringLiteral("enc-rc4-40-user.pdf");     // password "view"
  const QString user3 = QStringLiteral("enc-aes256-r6-user.pdf");  // password "view"
  const QString plain = QStringLiteral("tracemonkey.pdf");
  QTest::newRow("empty user password, copying allowed: no prompt")
      << QStringList{"enc-aes128-emptyuser-copyok.pdf"} << QList<PasswordAnswer>{} << 0
      << QStringList{"enc-aes128-emptyuser-copyok.pdf"} << QStringList{""};
  QTest::newRow("copying not allowed: asks, owner password opens")
      << QStringList{"enc-rc4-128-emptyuser-nocopy.pdf"} << QList<PasswordAnswer>{{"master", kOk}} << 1
      << QStringList{"enc-rc4-128-emptyuser-nocopy.pdf"} << QStringList{"master"};
  QTest::newRow("right password at once") << QStringList{user} << QList<PasswordAnswer>{{"view", kOk}} << 1
                                          << QStringList{user} << QStringList{"view"};
  QTest::newRow("non-ASCII password") << QStringList{"enc-aes256-r5-user-nonascii.pdf"}
                                      << QList<PasswordAnswer>{{QStringLiteral("pässwört"), kOk}} << 1
                                      << QStringList{"enc-aes256-r5-user-nonascii.pdf"}
                                      << QStringList{QStringLiteral("pässwört")};
  // An empty entry counts as an attempt like any other: "no" and "" each bring the sheet back, and
  // "view" ends it at the third.
  QTest::newRow("two wrong passwords, then the right one")
      << QStringList{user} << QList<PasswordAnswer>{{"no", kOk}, {"", kOk}, {"view", kOk}} << 3 << QStringList{user}
      << QStringList{"view"};
  QTest::newRow("apply to all: one prompt for three")
      << QStringList{user, user2, user3} << QList<PasswordAnswer>{{"view", kOk, true}} << 1
      << QStringList{user, user2, user3} << QStringList{"view", "view", "view"};
  QTest::newRow("without apply to all: three prompts")
      << QStringList{user, user2, user3} << QList<PasswordAnswer>{{"view", kOk}, {"view", kOk}, {"view", kOk}} << 3
      << QStringList{user, user2, user3} << QStringList{"view", "view", "view"};
  QTest::newRow("skip one, asked for the next")
      << QStringList{user, user2} << QList<PasswordAnswer>{{"", kSkip}, {"view", kOk}} << 2 << QStringList{user2}
      << QStringList{"view"};
  // The first file raises the only sheet. The flag then drops the second and fourth files
  // silently, while the third needs no password and is still added with an empty one.
  QTest::newRow("skip with apply to all leaves out the rest, not plain ones")
      << QStringList{user, user2, plain, user3} << QList<PasswordAnswer>{{"", kSkip, true}} << 1
      << QStringList{plain} << QStringList{""};
  // The plain file needs no sheet, the second opens with "view", and the third is cancelled. That
  // makes two sheets, and the fourth file is never asked about.
  QTest::newRow("cancel ends the batch, earlier documents stay")
      << QStringList{plain, user, user2, user3} << QList<PasswordAnswer>{{"view", kOk}, {"", kCancel}} << 2
      << QStringList{plain, user} << QStringList{"", "view"};
}

void FileListTest::passwordPrompt() {
  QFETCH(QStringList, files);
  QFETCH(QList<PasswordAnswer>, answers);
  QFETCH(int, sheets);
  QFETCH(QStringList, listed);
  QFETCH(QStringList, passwords);
  QStringList paths;
  for (const QString& file : files) paths << CorpusFile(file);
  delegate_->OpenFiles(paths);
  // The list is read straight afterwards, so this call has to last until the batch is over, also
  // in the row with no answers.
  QCOMPARE(AnswerPasswordSheets(*delegate_, answers), sheets);
  QCOMPARE(FileNames(ListedPaths(*delegate_)), listed);
  QStringList stored;
  for (const auto& item : delegate_->fileList()->items()) stored << item->Password;
  QCOMPARE(stored, passwords);
  QCOMPARE(delegate_->files().SelectedRows().size(), listed.size());

  // The next batch starts afresh: Skip with apply-to-all does not carry over.
  if (QTest::currentDataTag() == QByteArray("skip with apply to all leaves out the rest, not plain ones")) {
    delegate_->OpenFiles({CorpusFile(QStringLiteral("enc-aes256-r6-user.pdf"))});
    QCOMPARE(AnswerPasswordSheets(*delegate_, {{"view", kOk}}), 1);
    QCOMPARE(delegate_->fileList()->rowCount(), 2);
  }
}

void FileListTest::openFilesGoToTheRunningWindow() {
  // The process id keeps test runs at the same time, and a real running program, from answering
  // each other.
  const QString name = QStringLiteral("pictavel-test-%1").arg(QCoreApplication::applicationPid());
  SingleInstance running(name);
  // Must be listening before the second thread starts, or there would be no instance to send to.
  QVERIFY(running.Listen());
  connect(&running, &SingleInstance::filesReceived, delegate_.get(), &AppDelegate::OpenFiles);
  const QStringList files{CorpusFile(QStringLiteral("tracemonkey.pdf")), CorpusFile(QStringLiteral("F1040.PDF"))};
  bool sent = false;
  // The sender gets its own thread so that this one stays free to run the event loop that receives
  // the files. The lambda refers to local variables, which must outlive the thread.
  std::thread second([&] { sent = SingleInstance(name).SendToRunningInstance(files); });
  QTRY_VERIFY_WITH_TIMEOUT(delegate_->fileList()->rowCount() == 2, 10000);
  // Joining first makes it sound to read the flag that the other thread wrote.
  second.join();
  QVERIFY(sent);
  QVERIFY(WaitForBatches(*delegate_));
  QCOMPARE(ListedPaths(*delegate_), files);
}

void FileListTest::closingWhileASheetWaitsReleasesTheBatch() {
  // The protected file comes first, so the batch stops at its sheet with a second document still
  // to be added.
  delegate_->OpenFiles({CorpusFile(QStringLiteral("enc-rc4-128-user.pdf")), CorpusFile(QStringLiteral("tracemonkey.pdf"))});
  QTRY_VERIFY(delegate_->files().passwordDialog()->isVisible());
  QElapsedTimer closing;
  closing.start();
  delegate_.reset();  // joins the adding thread, which must not stay blocked
  QVERIFY(closing.elapsed() < 5000);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FileListTest)
#include "tst_filelist.moc"
