// The watch folder in the window: its settings and their file, the drop
// boxes, and watching itself on real files in temporary folders.
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QtTest>

#include "widgets/DragAndDropCommonFolderController.h"
#include "PreferencesTestSupport.h"
#include "pictavel/WatchLock.h"
#include "support/WaitUntil.h"

using namespace pictavel;
using namespace pictavel::test;

namespace {

// Short names for the tests. eachFolderChangeWritesOneKey() and dropBoxes() also use the integer
// values of the roles as array indexes, so they need source 0, destination 1 and move-to 2.
constexpr DropBoxRole kSource = DropBoxRole::Source;
constexpr DropBoxRole kDestination = DropBoxRole::Destination;
constexpr DropBoxRole kMoveTo = DropBoxRole::MoveFiles;

// Hidden entries are listed too, so a work folder left in the destination shows up in a
// comparison. The order is case-sensitive: "B.PDF" comes before "a.pdf", and expected lists must
// be written that way. A missing folder gives an empty list.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The caller owns the result: drag and drop events only borrow their mime data.
QMimeData* UrlsData(const QStringList& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  return data;
}

// Answers an alert that the watch shows by itself, later, from a timer that
// keeps looking: it fires inside the alert's own event loop too.
std::shared_ptr<ShownAlert> AnswerAlertWhenShown(const QString& answer) {
  // Shared by the caller and the timer's slot, so either may outlive the other.
  auto shown = std::make_shared<ShownAlert>();
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, shown, answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Not up yet, or the active modal widget is no message box: look again at the next tick.
    if (!box) return;
    shown->shown = true;
    shown->title = box->text();
    shown->buttons = ButtonTitles(box);
    // Stopped before the press, so that no further tick can answer a second alert. The deletion is
    // deferred, because the timer's own slot is still running here.
    timer->stop();
    timer->deleteLater();
    Press(box, answer);
  });
  timer->start();
  return shown;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. One delegate serves nearly all of
// them, so folders and options chosen in one test are still set in the next; a test must set what
// it depends on. Only the temporary folders and the general settings file are new for each test
// and data row.
class WatchFolderTest : public QObject {
  Q_OBJECT

 private slots:
  // The temporary configuration comes before the delegate, which works with its settings files,
  // and must outlive it. A failed check here keeps the tests from running at all.
  void initTestCase() {
    config_ = std::make_unique<TemporaryConfig>();
    delegate_ = std::make_unique<AppDelegate>(TestSettings());
    delegate_->window()->show();
    QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
    ui_ = delegate_->preferences().preferencesUi();
  }
  // Runs before each test and each data row. Replacing folders_ deletes the previous temporary
  // folder, so paths kept from an earlier test then point to nothing. Only "in" is made here; a
  // test makes the others itself.
  void init() {
    folders_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(folders_->path()).mkpath(QStringLiteral("in")));
    // With type 7 the tests expect .png results. Resolution 9 keeps conversions quick; tests that
    // need slow ones write 150.
    QVERIFY(WritePreferencesFile({{pref::kImageType, 7}, {pref::kImageResolutionOption, 9}},
                                 kGeneralPreferencesFileFormat));
  }
  // DoFolderWatch() toggles, so it is called only while watching; otherwise it would start a
  // watch. The queue must be idle before the next init() deletes the folders it works in. This
  // needs a live delegate_, so a test that resets it has to make a new one before it ends.
  void cleanup() {
    if (delegate_->IsWatching()) delegate_->watchFolder().DoFolderWatch();
    QVERIFY(delegate_->watchFolder().WaitForWatchQueueIdle(60000));
    delegate_->preferences().preferencesDialog()->hide();
  }
  // The delegate goes first, while its configuration still exists.
  void cleanupTestCase() {
    delegate_.reset();
    config_.reset();
  }

  // Settings and their file
  void newFileHoldsOptionTwoAndNotWatching();
  void storedOption_data();
  void storedOption();
  void optionEnablesMoveToControlsAndWatchButton();
  void eachFolderChangeWritesOneKey();
  void cancelledChooserWritesNothing();
  // Drop boxes
  void dropBoxes_data();
  void dropBoxes();
  // Watching
  void refusedStarts_data();
  void refusedStarts();
  void presentFilesConvertedByFirstBatch();
  void arrivingFileConvertedFromTheTab();
  void nameTakenInDestination_data();
  void nameTakenInDestination();
  void failingFileStaysAndLeavesNoFolder();
  void stopMidBatchEndsAfterTheCurrentDocument();
  void startAgainRightAfterAStop();
  void watchedFolderRemovedStopsWithAnAlert();
  void newStartTakesNewSnapshot();
  void unreadableSettingsTakeTheWindowsValues();
  void applyWhileWatchingSaysWhenItCounts();
  // Last: they make windows of their own. This one first: once a window
  // has gone, the process shows no more alerts.
  void launchWithTheWatchedFolderMissingSaysSo();
  void launchWithIsWatchingResumes();
  void quitMidBatchEndsAfterTheCurrentDocument();
  void launchWithMissingFoldersDoesNotWatch();

 private:
  // Only builds the path; nothing is created.
  QString Folder(const char* name) const { return QDir(folders_->path()).filePath(QLatin1String(name)); }
  QString In(const QString& name) const { return QDir(Folder("in")).filePath(name); }
  // Source "in", destination "out", move-to "done", option `option`.
  void SetUpFolders(int option) {
    // The folders exist before they are chosen below. mkpath() also succeeds on a folder that is
    // already there.
    QDir().mkpath(Folder("out"));
    QDir().mkpath(Folder("done"));
    delegate_->watchFolder().SetWatchFolderURL(kSource, Folder("in"));
    delegate_->watchFolder().SetWatchFolderURL(kDestination, Folder("out"));
    delegate_->watchFolder().SetWatchFolderURL(kMoveTo, Folder("done"));
    // A click rather than setChecked(), because the click also stores the option in the file,
    // where dropBoxes() looks for it.
    PrefControl<QButtonGroup>(*delegate_, "sourceFileDeletOrMoveMatrix")->button(option)->click();
  }
  // The content is the same one-page PDF whatever the name, so in a test that mixes names only the
  // name decides whether the watch takes the file.
  bool WriteDocument(const QString& path) { return WriteOnePagePdf(path, "0 0 200 100"); }
  // The button toggles, so call this only while not watching. Returns false when the start is
  // refused or the queue does not become idle in time.
  bool StartAndSettle() {
    ui_->watchButtonOutlet->click();
    if (!delegate_->IsWatching()) return false;
    // Files written just now need the settling time first.
    return WaitUntilIdle();
  }
  // Watching `count` documents of 14 pages that take a while each, option
  // 1; true once the first is being converted (in its hidden work folder).
  bool StartOnSlowDocuments(int count) {
    // Written before the start, because the watch takes a snapshot of these settings when it
    // starts and ignores later changes.
    if (!WritePreferencesFile({{pref::kImageType, 7}, {pref::kImageResolutionOption, 150}},
                              kGeneralPreferencesFileFormat))
      return false;
    SetUpFolders(1);
    for (int i = 0; i < count; ++i)
      if (!CopyCorpus(QStringLiteral("tracemonkey.pdf"), In(QStringLiteral("t%1.pdf").arg(i)))) return false;
    // Without this wait the start would first have to let the new files settle, and the wait for
    // the first conversion below would include that time.
    if (!WaitUntilSettled()) return false;
    ui_->watchButtonOutlet->click();
    // The destination starts empty, so its first entry means that a conversion has begun.
    // Entries() sees it even while the work folder is hidden.
    return delegate_->IsWatching() && QTest::qWaitFor([this] { return !Entries(Folder("out")).isEmpty(); }, 20000);
  }
  // The source's files older than the settling time, so that the watch
  // takes them at once.
  bool WaitUntilSettled() {
    // Polls for up to 20 seconds until nothing in the source has changed for 300 milliseconds.
    const std::filesystem::path source = Folder("in").toStdString();
    return QTest::qWaitFor([&] { return fixtures::UnchangedFor(source, std::chrono::milliseconds(300)); }, 20000);
  }
  bool WaitUntilIdle() {
    // Many short tries instead of one long one, so that qWaitFor() gets back to the event loop
    // between them and the window keeps handling what the watch posts.
    const auto idle = [this] { return delegate_->watchFolder().WaitForWatchQueueIdle(100); };
    // A fixed quiet spell on purpose: our own moves and deletes wake the
    // watch once more, and the test is that no batch keeps it busy after.
    QTest::qWait(400);
    if (!QTest::qWaitFor(idle, 60000)) return false;
    // What the last batch posted to the window arrives before the test looks.
    QCoreApplication::processEvents();
    // Asked again, since the events just handled may have given the queue new work.
    return idle();
  }

  // Declared before delegate_, so that it is also destroyed after it.
  std::unique_ptr<TemporaryConfig> config_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<QTemporaryDir> folders_;
  // Belongs to delegate_. A test that replaces delegate_ must fetch this again, or it points into
  // a destroyed window.
  Ui::PreferencesWindow* ui_ = nullptr;
};

// Has to run first: it looks at the file as the launch in initTestCase() left it. The maps are
// compared whole, so a stored folder key would fail the test too.
void WatchFolderTest::newFileHoldsOptionTwoAndNotWatching() {
  const QVariantMap expected{{QStringLiteral("MoveToDestinationOption"), 2}, {QStringLiteral("IsWatching"), false}};
  QCOMPARE(WatchFile(), expected);
  QCOMPARE(static_cast<int>(delegate_->watchFolder().PostProcessingOption()), 2);
  QVERIFY(!ui_->watchButtonOutlet->isEnabled());
  QVERIFY(!delegate_->IsWatching());
}

// The test presets option 2, so a 2 in "shown" means the stored value was not taken over. Option 3
// counts only together with a move-to folder, and values outside 1 to 3 are ignored even with one.
void WatchFolderTest::storedOption_data() {
  QTest::addColumn<int>("stored");
  QTest::addColumn<bool>("moveToFolder");
  QTest::addColumn<int>("shown");
  QTest::newRow("1") << 1 << false << 1;
  QTest::newRow("3 with its folder") << 3 << true << 3;
  QTest::newRow("3 without a folder leaves the choice") << 3 << false << 2;
  QTest::newRow("0 ignored") << 0 << true << 2;
  QTest::newRow("4 ignored") << 4 << true << 2;
}

void WatchFolderTest::storedOption() {
  QFETCH(int, stored);
  QFETCH(bool, moveToFolder);
  QVariantMap file{{QStringLiteral("MoveToDestinationOption"), stored}, {QStringLiteral("IsWatching"), false}};
  // Folders are stored as UTF-8 bytes, not as strings.
  if (moveToFolder) file.insert(QStringLiteral("MoveDestinationURL"), Folder("in").toUtf8());
  QVERIFY(WritePreferencesFile(file, kWatchFolderPreferencesFileFormat));
  // The preset and the cleared move-to folder come after the file is written. The last comparison
  // therefore also fails if one of these calls changes the file.
  PrefControl<QButtonGroup>(*delegate_, "sourceFileDeletOrMoveMatrix")->button(2)->setChecked(true);
  delegate_->watchFolder().SetWatchFolderURLData(kMoveTo, QByteArray());
  delegate_->watchFolder().StartAutoWatchFolder();
  QTEST(static_cast<int>(delegate_->watchFolder().PostProcessingOption()), "shown");
  // Restoring writes nothing back.
  QCOMPARE(WatchFile(), file);
}

// The move-to controls follow the option, while the watch button needs every folder that the
// chosen option uses: two for option 1, three for option 3.
void WatchFolderTest::optionEnablesMoveToControlsAndWatchButton() {
  delegate_->watchFolder().SetWatchFolderURL(kSource, Folder("in"));
  delegate_->watchFolder().SetWatchFolderURL(kDestination, folders_->path());
  // An earlier test may have left a path here, which would enable the button too early under
  // option 3.
  ui_->watchFolderMoveFilesPathTextField->clear();
  ui_->deleteSourceFileCellOutlet->click();
  QVERIFY(!ui_->selectMoveFilesWatchFolderButtonOutlet->isEnabled());
  QVERIFY(!ui_->openMoveFilesWatchFolderButtonOutlet->isEnabled());
  QVERIFY(ui_->watchButtonOutlet->isEnabled());
  QCOMPARE(WatchFile().value(QStringLiteral("MoveToDestinationOption")).toInt(), 1);
  ui_->moveToFolderCellOutlet->click();
  QVERIFY(ui_->selectMoveFilesWatchFolderButtonOutlet->isEnabled());
  QVERIFY(!ui_->watchButtonOutlet->isEnabled());  // option 3 with an empty move-to path
  delegate_->watchFolder().SetWatchFolderURL(kMoveTo, folders_->path());
  QVERIFY(ui_->watchButtonOutlet->isEnabled());
}

// A change must read the file, replace its one key and keep the rest, which is why a key the
// program does not know is planted first. `file` gains one key per round, so each comparison also
// covers the keys written before.
void WatchFolderTest::eachFolderChangeWritesOneKey() {
  QVariantMap file = WatchFile();
  file.insert(QStringLiteral("Unrelated"), QStringLiteral("kept"));
  QVERIFY(WritePreferencesFile(file, kWatchFolderPreferencesFileFormat));
  // In the order of the roles' integer values, which index this array.
  const char* keys[] = {"SourceURL", "DestinationURL", "MoveDestinationURL"};
  for (DropBoxRole role : {kSource, kDestination, kMoveTo}) {
    const QString folder = Folder("in");
    // The trailing slash must be gone both from the file and from the value read back. All three
    // roles may name the same folder here, because clashes are refused only when a watch starts.
    delegate_->watchFolder().SetWatchFolderURL(role, folder + QStringLiteral("/"));
    file.insert(QLatin1String(keys[static_cast<int>(role)]), folder.toUtf8());
    QCOMPARE(WatchFile(), file);
    QCOMPARE(delegate_->watchFolder().WatchFolderURL(role).value_or(QString()), folder);
  }
  QCOMPARE(ui_->watchFolderSourcePathTextField->text(), Folder("in"));
  QCOMPARE(ui_->watchFolderSourcePathTextField->toolTip(), Folder("in"));
}

void WatchFolderTest::cancelledChooserWritesNothing() {
  const QVariantMap before = WatchFile();
  const std::optional<QString> folder = delegate_->watchFolder().WatchFolderURL(kDestination);
  // The chooser is looked up as a child of the preferences dialog, so that dialog is opened first.
  delegate_->preferences().OpenWatchFolderPreferences();
  ui_->selectDestinationWatchFolderButtonOutlet->click();
  QFileDialog* chooser = nullptr;
  // Polled, because the chooser need not be there yet when click() returns.
  QTRY_VERIFY((chooser = delegate_->preferences().preferencesDialog()->findChild<QFileDialog*>()));
  QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
  QCOMPARE(chooser->windowModality(), Qt::WindowModal);
  chooser->reject();
  QCoreApplication::processEvents();
  QCOMPARE(WatchFile(), before);
  QCOMPARE(delegate_->watchFolder().WatchFolderURL(kDestination), folder);
}

// A box takes exactly one existing folder, and none while watching. The move-to rows show that the
// box accepts a folder under options 1 and 2 as well, and that the drop does not switch the option
// to 3.
void WatchFolderTest::dropBoxes_data() {
  QTest::addColumn<DropBoxRole>("box");
  QTest::addColumn<QStringList>("dropped");  // names below the temporary folder
  QTest::addColumn<int>("option");
  QTest::addColumn<bool>("watching");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("one folder") << kDestination << QStringList{"a"} << 2 << false << true;
  QTest::newRow("two folders") << kDestination << QStringList{"a", "b"} << 2 << false << false;
  QTest::newRow("a file") << kDestination << QStringList{"f.pdf"} << 2 << false << false;
  QTest::newRow("a missing path") << kDestination << QStringList{"gone"} << 2 << false << false;
  QTest::newRow("while watching") << kDestination << QStringList{"a"} << 2 << true << false;
  QTest::newRow("move-to box while option 1") << kMoveTo << QStringList{"b"} << 1 << false << true;
  QTest::newRow("move-to box while option 2") << kMoveTo << QStringList{"b"} << 2 << false << true;
}

void WatchFolderTest::dropBoxes() {
  QFETCH(DropBoxRole, box);
  QFETCH(QStringList, dropped);
  QFETCH(int, option);
  QFETCH(bool, watching);
  QFETCH(bool, accepted);
  QDir().mkpath(Folder("a"));
  QDir().mkpath(Folder("b"));
  QVERIFY(WriteDocument(Folder("f.pdf")));
  SetUpFolders(option);
  if (watching) QVERIFY(StartAndSettle());
  DragAndDropCommonFolderController* boxes[] = {ui_->watchFolderSourcePathViewCntr,
                                                ui_->watchFolderDestinationPathViewCntr,
                                                ui_->watchFolderMoveFilesPathViewCntr};
  // Works only while the array above follows the roles' integer values; the next check catches a
  // mismatch.
  DragAndDropCommonFolderController* target = boxes[static_cast<int>(box)];
  QCOMPARE(target->boxTypeOption(), box);
  QStringList paths;
  for (const QString& name : dropped) paths << Folder(name.toLatin1().constData());
  // Both events below hold a bare pointer to this data, so it has to live until the end of the
  // test.
  const std::unique_ptr<QMimeData> data(UrlsData(paths));
  const std::optional<QString> before = delegate_->watchFolder().WatchFolderURL(box);
  const QVariantMap fileBefore = WatchFile();

  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QCOMPARE(enter.isAccepted(), accepted);
  // Sent straight to the box even when the enter event was refused, which a real drag would not
  // do. The drop handler must therefore refuse by itself.
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  if (accepted) {
    // The accepted folder differs from the one SetUpFolders() chose ("a" instead of "out", for
    // example), so this cannot pass on the old value.
    QCOMPARE(delegate_->watchFolder().WatchFolderURL(box).value_or(QString()), paths.front());
    QCOMPARE(static_cast<int>(delegate_->watchFolder().PostProcessingOption()), option);
    QCOMPARE(WatchFile().value(QStringLiteral("MoveToDestinationOption")).toInt(), option);
  } else {
    QCOMPARE(delegate_->watchFolder().WatchFolderURL(box), before);
    QCOMPARE(WatchFile(), fileBefore);
  }
}

// Each row expects its own message. A vanished source gives two different ones: when its path is
// read back it resolves to no folder, and when it was chosen earlier the path is still set and the
// start itself fails.
void WatchFolderTest::refusedStarts_data() {
  QTest::addColumn<int>("option");
  QTest::addColumn<QString>("destination");  // "": the source itself
  QTest::addColumn<QString>("moveTo");       // "-": unset, "": the source itself
  QTest::addColumn<int>("sourceGone");  // 1: and looked up again, 2: since it was chosen, 3: watched elsewhere
  QTest::addColumn<QString>("message");
  QTest::newRow("same destination") << 2 << "" << "-" << 0 << qtTrId("SourceWatchAndDestSameMsg");
  QTest::newRow("option 3 without a move-to folder") << 3 << "out" << "-" << 0 << qtTrId("MoveFoderNotSelectedMsg");
  QTest::newRow("option 3 moving into the source") << 3 << "out" << "" << 0 << qtTrId("SourceWatchAndMoveSameMsg");
  QTest::newRow("stored source folder gone") << 2 << "out" << "-" << 1 << qtTrId("WatchFolderNotSetMsg");
  QTest::newRow("source folder removed since chosen") << 2 << "out" << "-" << 2
                                                      << qtTrId("WatchFolderNotifierFailedMsg");
  QTest::newRow("source folder watched by another process")
      << 2 << "out" << "-" << 3 << qtTrId("WatchFolderInUseMsg").arg(QCoreApplication::applicationPid());
}

void WatchFolderTest::refusedStarts() {
  QFETCH(int, option);
  QFETCH(QString, destination);
  QFETCH(QString, moveTo);
  QFETCH(int, sourceGone);
  QFETCH(QString, message);
  QDir().mkpath(Folder("out"));
  PrefControl<QButtonGroup>(*delegate_, "sourceFileDeletOrMoveMatrix")->button(option)->click();
  delegate_->watchFolder().SetWatchFolderURL(kSource, Folder("in"));
  delegate_->watchFolder().SetWatchFolderURL(kDestination, destination.isEmpty() ? Folder("in") : Folder("out"));
  if (moveTo == QLatin1String("-")) {
    // Cleared explicitly, since the delegate may still hold a move-to folder from an earlier test.
    delegate_->watchFolder().SetWatchFolderURLData(kMoveTo, QByteArray());
  } else {
    delegate_->watchFolder().SetWatchFolderURL(kMoveTo, Folder("in"));
  }
  // Another watcher (here: this very process, through a lock of its own).
  std::unique_ptr<WatchLock> elsewhere;
  std::string problem;
  // The lock is held until the test returns, so it still stands when the start is tried. Its
  // holder is this process, hence the own process id in the expected message.
  if (sourceGone == 3) QVERIFY((elsewhere = WatchLock::Acquire(Folder("in").toStdString(), &problem)));
  // Removed only after it was chosen above, so that the choice itself succeeds.
  if (sourceGone == 1 || sourceGone == 2) QVERIFY(QDir(Folder("in")).removeRecursively());
  // Read back from the file: a stored folder that is gone resolves to none.
  if (sourceGone == 1) delegate_->watchFolder().SetWatchFolderURLData(kSource, Folder("in").toUtf8());
  const QString buttonTitle = ui_->watchButtonOutlet->text();
  const auto alert = AnswerNextAlert(QStringLiteral("OK"));
  // Called directly, because the button is disabled in some of these cases, such as option 3
  // without a move-to folder, and a click would do nothing.
  delegate_->watchFolder().DoFolderWatch();
  QTRY_VERIFY(alert->shown);
  QCOMPARE(alert->title, message);
  // From here on: a refused start leaves the button, the spinner, the path field and the file as
  // they are when not watching.
  QVERIFY(!delegate_->IsWatching());
  QCOMPARE(ui_->watchButtonOutlet->text(), buttonTitle);
  QVERIFY(ui_->watchingSpinningProgressOutlet->isHidden());
  QVERIFY(ui_->watchFolderSourcePathTextField->isEnabled());
  QCOMPARE(WatchFile().value(QStringLiteral("IsWatching")).toBool(), false);
}

void WatchFolderTest::presentFilesConvertedByFirstBatch() {
  // The extension counts in any case, for both pdf and ai. The hidden file, the text file and the
  // one in the sub-folder must stay, though all hold the same valid PDF.
  for (const char* name : {"a.pdf", "B.PDF", "c.Ai", "d.aI", ".hidden.pdf", "e.txt"}) QVERIFY(WriteDocument(In(name)));
  QDir().mkpath(In("sub"));
  QVERIFY(WriteDocument(In("sub/f.pdf")));
  SetUpFolders(2);
  QVERIFY(StartAndSettle());
  QVERIFY(delegate_->IsWatching());
  QCOMPARE(ui_->watchButtonOutlet->text(), qtTrId("StopWatchingButtonTitle"));
  QVERIFY(!ui_->watchingSpinningProgressOutlet->isHidden());
  QVERIFY(!ui_->watchFolderSourcePathTextField->isEnabled());
  QVERIFY(!ui_->sourceFileDeletOrMoveMatrixOutlet->isEnabled());
  QCOMPARE(WatchFile().value(QStringLiteral("IsWatching")).toBool(), true);
  QCOMPARE(Entries(Folder("in")), (QStringList{".hidden.pdf", "e.txt", "sub"}));
  QCOMPARE(Entries(Folder("in/sub")), QStringList{"f.pdf"});
  // Option 2 moves each original next to its result, so a document leaves two entries: a.pdf gives
  // the folder "a" with a.png in it, and a.pdf itself.
  QCOMPARE(Entries(Folder("out")), (QStringList{"B", "B.PDF", "a", "a.pdf", "c", "c.Ai", "d", "d.aI"}));
  QCOMPARE(Entries(Folder("out/a")), QStringList{"a.png"});

  delegate_->watchFolder().DoFolderWatch();
  QVERIFY(!delegate_->IsWatching());
  QCOMPARE(ui_->watchButtonOutlet->text(), qtTrId("StartWatchingButtonTitle"));
  QVERIFY(ui_->watchFolderSourcePathTextField->isEnabled());
  QCOMPARE(WatchFile().value(QStringLiteral("IsWatching")).toBool(), false);
}

void WatchFolderTest::arrivingFileConvertedFromTheTab() {
  // Option 3: the original goes to "done", not to the destination.
  SetUpFolders(3);
  delegate_->preferences().OpenWatchFolderPreferences();
  QVERIFY(StartAndSettle());
  QVERIFY(Entries(Folder("out")).isEmpty());
  // Arrives while watching, as a copy does: written under a hidden name,
  // then renamed; and a change inside a sub-folder, which only wakes us.
  QVERIFY(WriteDocument(In(".part")));
  // The rename makes the complete file appear in one step. Under its hidden name the watch does
  // not take it.
  QVERIFY(QFile::rename(In(".part"), In("new.pdf")));
  QDir().mkpath(In("sub"));
  // The checks after this one do not wait, so they rely on the move being the last step for a
  // document.
  QTRY_COMPARE_WITH_TIMEOUT(Entries(Folder("done")), QStringList{"new.pdf"}, 20000);
  QCOMPARE(Entries(Folder("out/new")), QStringList{"new.png"});
  QCOMPARE(Entries(Folder("in")), QStringList{"sub"});
}

// Both rows expect the same names: the file already there keeps "a.pdf" and the newcomer becomes
// "a 1.pdf".
void WatchFolderTest::nameTakenInDestination_data() {
  QTest::addColumn<bool>("overwrite");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("free name") << false << QStringList{"a", "a 1.pdf", "a.pdf"};
  // Moving never replaces, whatever the overwrite setting.
  QTest::newRow("overwrite") << true << QStringList{"a", "a 1.pdf", "a.pdf"};
}

void WatchFolderTest::nameTakenInDestination() {
  QFETCH(bool, overwrite);
  QVERIFY(WritePreferencesFile({{pref::kImageType, 7}, {pref::kImageResolutionOption, 9},
                                {pref::kOverWriteExistingFile, overwrite}},
                               kGeneralPreferencesFileFormat));
  SetUpFolders(2);
  QFile old(Folder("out/a.pdf"));
  // Three bytes, so that the size alone tells this file from the moved PDF later.
  QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
  old.close();
  QVERIFY(WriteDocument(In("a.pdf")));
  // Taken before the start, because the file then leaves the source.
  const qint64 size = QFileInfo(In("a.pdf")).size();
  QVERIFY(StartAndSettle());
  QTEST(Entries(Folder("out")), "expected");
  QCOMPARE(QFileInfo(Folder("out/a.pdf")).size(), 3);
  QCOMPARE(QFileInfo(Folder("out/a 1.pdf")).size(), size);
}

// Option 1 deletes a source file once it is converted, so the two that fail must still be there
// while good.pdf is gone. The destination may hold nothing for them, not even a hidden work
// folder.
void WatchFolderTest::failingFileStaysAndLeavesNoFolder() {
  SetUpFolders(1);
  QVERIFY(CopyCorpus(QStringLiteral("damaged-garbage.pdf"), In("bad.pdf")));
  QVERIFY(CopyCorpus(QStringLiteral("enc-aes128-user.pdf"), In("locked.pdf")));
  QVERIFY(WriteDocument(In("good.pdf")));
  QVERIFY(StartAndSettle());
  QCOMPARE(Entries(Folder("in")), (QStringList{"bad.pdf", "locked.pdf"}));
  QCOMPARE(Entries(Folder("out")), QStringList{"good"});
  // Our own writes wake the watch, yet the failed files are not tried again
  // until they change: the queue goes quiet.
  QVERIFY(WaitUntilIdle());
}

void WatchFolderTest::stopMidBatchEndsAfterTheCurrentDocument() {
  // Documents that take a moment each.
  QVERIFY(WritePreferencesFile({{pref::kImageType, 7}, {pref::kImageResolutionOption, 150}},
                               kGeneralPreferencesFileFormat));
  SetUpFolders(1);
  for (int i = 0; i < 12; ++i) QVERIFY(CopyCorpus(QStringLiteral("mixed-sizes.pdf"), In(QStringLiteral("m%1.pdf").arg(i))));
  QVERIFY(WaitUntilSettled());
  ui_->watchButtonOutlet->click();
  QVERIFY(delegate_->IsWatching());
  // A document is being converted (in its hidden work folder).
  QTRY_VERIFY_WITH_TIMEOUT(!Entries(Folder("out")).isEmpty(), 20000);
  // Counted before the stop. The document in progress may still finish and be deleted, so the
  // count may drop by one afterwards, but no further.
  const qsizetype leftAtStop = Entries(Folder("in")).size();
  ui_->watchButtonOutlet->click();
  QVERIFY(!delegate_->IsWatching());
  QVERIFY(delegate_->watchFolder().WaitForWatchQueueIdle(60000));
  // At most the document being converted is finished; the rest stay
  // untouched, and what was converted is whole, nothing partial.
  const QStringList left = Entries(Folder("in"));
  const QStringList converted = Entries(Folder("out"));
  QVERIFY2(left.size() >= leftAtStop - 1, qPrintable(left.join(u' ')));
  // Guards the test itself: had most documents been converted before the stop, it would prove
  // little.
  QVERIFY(left.size() >= 6);
  // Each document is either still in the source or has its folder in the destination, never both
  // or neither. With one converted that is 1 + 11; a leftover work folder would make it 13.
  QCOMPARE(converted.size() + left.size(), 12);
  for (const QString& folder : converted) QCOMPARE(Entries(Folder("out") + u'/' + folder).size(), 3);
  // A new start takes the rest.
  QVERIFY(StartAndSettle());
  // Option 1 empties the source as documents succeed, so an empty folder means that all of them
  // were converted.
  QTRY_VERIFY_WITH_TIMEOUT(Entries(Folder("in")).isEmpty(), 60000);
}

// A stop and a start in quick succession: the second click comes while the first batch is still at
// work.
void WatchFolderTest::startAgainRightAfterAStop() {
  QVERIFY(StartOnSlowDocuments(2));
  ui_->watchButtonOutlet->click();
  // The stopped batch still holds the folder for its last document; the
  // new start waits for it rather than calling this window a rival.
  const auto alert = AnswerNextAlert(QStringLiteral("OK"), 0);
  ui_->watchButtonOutlet->click();
  QCoreApplication::processEvents();
  QVERIFY(!alert->shown);
  QVERIFY(delegate_->IsWatching());
  // Both documents must go, including the one the stopped batch had not begun.
  QTRY_VERIFY_WITH_TIMEOUT(Entries(Folder("in")).isEmpty(), 60000);
}

void WatchFolderTest::watchedFolderRemovedStopsWithAnAlert() {
  SetUpFolders(2);
  QVERIFY(StartAndSettle());
  // This alert comes from the watch itself and not from a call made here, hence the helper that
  // keeps polling.
  const auto alert = AnswerAlertWhenShown(QStringLiteral("OK"));
  QVERIFY(QDir(Folder("in")).removeRecursively());
  QTRY_VERIFY_WITH_TIMEOUT(alert->shown, 20000);
  QCOMPARE(alert->title, qtTrId("WatchFolderGoneMsg").arg(Folder("in")));
  // The watch has ended by itself, so cleanup() does not toggle it.
  QVERIFY(!delegate_->IsWatching());
  QCOMPARE(ui_->watchButtonOutlet->text(), qtTrId("StartWatchingButtonTitle"));
}

void WatchFolderTest::newStartTakesNewSnapshot() {
  SetUpFolders(1);
  QVERIFY(WriteDocument(In("one.pdf")));
  QVERIFY(StartAndSettle());
  QCOMPARE(Entries(Folder("out/one")), QStringList{"one.png"});
  // The copy of the settings the running watch works with, as init() wrote them.
  QCOMPARE(delegate_->watchFolder().watchFolderPreferences.value(pref::kImageType).toInt(), 7);
  delegate_->watchFolder().DoFolderWatch();
  // Changes both the type and the layout: type 11 gives a .bmp, and without separate folders it
  // lies directly in the destination. "one" in the last check is left from the first run.
  QVERIFY(WritePreferencesFile({{pref::kImageType, 11}, {pref::kImageResolutionOption, 9},
                                {pref::kCreateSeparateFolder, false}},
                               kGeneralPreferencesFileFormat));
  QVERIFY(WriteDocument(In("two.pdf")));
  QVERIFY(StartAndSettle());
  QCOMPARE(Entries(Folder("out")), (QStringList{"one", "two.bmp"}));
}

void WatchFolderTest::unreadableSettingsTakeTheWindowsValues() {
  // Takes away the file init() wrote, so the start finds no stored settings and has to read the
  // controls of the window.
  QVERIFY(QFile::remove(PreferencesFilePath(kGeneralPreferencesFileFormat)));
  delegate_->preferences().OpenGeneralPreferencesSettings();  // the built-in settings
  ChooseTag(ui_->prefDestImageTypePopUpButtonOutlet, CodeOf(ImageType::BMP));
  ui_->prefCreateSeparateFolderForEachFileOutlet->setChecked(false);
  ui_->doneButtonOutlet->click();  // nothing stored
  SetUpFolders(1);
  QVERIFY(WriteDocument(In("a.pdf")));
  QVERIFY(StartAndSettle());
  QCOMPARE(Entries(Folder("out")), QStringList{"a.bmp"});
  // Starting a watch from the window's values must not store them.
  QVERIFY(!QFile::exists(PreferencesFilePath(kGeneralPreferencesFileFormat)));
}

void WatchFolderTest::applyWhileWatchingSaysWhenItCounts() {
  SetUpFolders(1);
  QVERIFY(StartAndSettle());
  delegate_->preferences().OpenGeneralPreferencesSettings();
  // Stands in for a user's edit, so that there is a change to apply.
  delegate_->preferences().ChangeInPreferencesControl();
  const auto alert = AnswerNextAlert(QStringLiteral("OK"));
  ui_->applyButtonOutlet->click();
  QTRY_VERIFY(alert->shown);
  QCOMPARE(alert->title, qtTrId("ConversionEffectOnWatchMsg"));
  QCOMPARE(alert->buttons, QStringList{qtTrId("OkButtonString")});
}

void WatchFolderTest::launchWithIsWatchingResumes() {
  SetUpFolders(2);
  QVERIFY(StartAndSettle());
  // Destroying the delegate is not a stop: DoFolderWatch() would store false, while this leaves
  // true in the file for the next launch.
  delegate_.reset();  // quitting keeps "IsWatching"
  QCOMPARE(WatchFile().value(QStringLiteral("IsWatching")).toBool(), true);
  // Arrives while nothing is watching, so only the resumed watch can convert it.
  QVERIFY(WriteDocument(In("later.pdf")));
  delegate_ = std::make_unique<AppDelegate>(TestSettings());
  ui_ = delegate_->preferences().preferencesUi();
  // Already true without showing the window: the constructor resumes the watch.
  QVERIFY(delegate_->IsWatching());
  QCOMPARE(static_cast<int>(delegate_->watchFolder().PostProcessingOption()), 2);
  QTRY_COMPARE_WITH_TIMEOUT(Entries(Folder("out")), (QStringList{"later", "later.pdf"}), 20000);
}

void WatchFolderTest::quitMidBatchEndsAfterTheCurrentDocument() {
  QVERIFY(StartOnSlowDocuments(3));
  // The folders are counted right after this without a wait, so the destructor must return only
  // once the current document is done with and the queue no longer writes.
  delegate_.reset();  // quitting while the first document is converted
  // It is finished (or abandoned whole); the others stay untouched, and no
  // work folder is left behind.
  const QStringList left = Entries(Folder("in"));
  QVERIFY2(left.size() >= 2, qPrintable(left.join(u' ')));
  const QStringList converted = Entries(Folder("out"));
  QCOMPARE(converted.size() + left.size(), 3);
  // One image per page: a finished document of 14 pages has 14 files, and fewer would mean a
  // partial result.
  for (const QString& folder : converted) QCOMPARE(Entries(Folder("out") + u'/' + folder).size(), 14);
  // The next launch takes the rest.
  delegate_ = std::make_unique<AppDelegate>(TestSettings());
  ui_ = delegate_->preferences().preferencesUi();
  QVERIFY(delegate_->IsWatching());
  QTRY_VERIFY_WITH_TIMEOUT(Entries(Folder("in")).isEmpty(), 60000);
}

void WatchFolderTest::launchWithMissingFoldersDoesNotWatch() {
  // The old delegate goes before the file is written, so the new launch starts from exactly these
  // values.
  delegate_.reset();
  QVERIFY(WritePreferencesFile({{QStringLiteral("IsWatching"), true},
                                {QStringLiteral("SourceURL"), Folder("in").toUtf8()},
                                {QStringLiteral("DestinationURL"), Folder("missing").toUtf8()}},
                               kWatchFolderPreferencesFileFormat));
  delegate_ = std::make_unique<AppDelegate>(TestSettings());
  ui_ = delegate_->preferences().preferencesUi();
  // The source exists but the destination does not, and that is enough to keep a stored
  // "IsWatching" from resuming.
  QVERIFY(!delegate_->IsWatching());
  QVERIFY(!ui_->watchButtonOutlet->isEnabled());
}

void WatchFolderTest::launchWithTheWatchedFolderMissingSaysSo() {
  QDir().mkpath(Folder("out"));
  QVERIFY(WritePreferencesFile({{QStringLiteral("IsWatching"), true},
                                {QStringLiteral("SourceURL"), Folder("gone").toUtf8()},
                                {QStringLiteral("DestinationURL"), Folder("out").toUtf8()}},
                               kWatchFolderPreferencesFileFormat));
  // Set up before the launch, since the alert may come at any time after it.
  const auto alert = AnswerAlertWhenShown(QStringLiteral("OK"));
  // A second launch, beside the window of the other tests.
  auto launched = std::make_unique<AppDelegate>(TestSettings());
  // The second delegate is local and goes when the test ends. delegate_ and ui_ stay as they were,
  // so cleanup() still works on the first window.
  launched->window()->show();
  QTRY_VERIFY_WITH_TIMEOUT(alert->shown, 20000);
  QCOMPARE(alert->title, qtTrId("WatchFolderMissingAtLaunchMsg").arg(Folder("gone")));
  QVERIFY(!launched->IsWatching());
}

// Supplies main() with the application object. The .moc include below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WatchFolderTest)
#include "tst_watchfolder.moc"
