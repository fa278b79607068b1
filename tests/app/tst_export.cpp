// Converting from the window: the request the options make, the files an
// export writes and where, the progress sheet, Cancel, the closing report
// and its notification, dragging rows out, and quitting while an export
// runs. Exports use real corpus documents at low resolutions.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QtTest>

#include "OptionsTestSupport.h"
#include "desktop/PreferencesFile.h"

using namespace pictavel;
using namespace pictavel::test;

namespace {

// Stands in for the file manager: records the folders the window opens.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  // Kept in the order opened, so a test can compare the whole list and catch a folder opened
  // twice.
  QList<QUrl> urls;
 public slots:
  // QDesktopServices finds this slot by the string "open" given to setUrlHandler, so a rename
  // still compiles and only fails at run time.
  void open(const QUrl& url) { urls << url; }
};

// Stands in for the desktop's notification service on a private bus.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // One entry per Notify call; a test that compares the whole list also proves that no second
  // notification came.
  QStringList received;  // summary, a line break, the body
  // Two entries per call even without the hint, because a missing key yields an empty string. One
  // notification therefore leaves a list of length 2.
  QStringList icons;     // app_icon, then the image-path hint
  QList<QStringList> actions;
  // init() clears the lists but not this number, so a signal sent for an earlier test's
  // notification can't match a later one.
  uint lastId = 0;  // never reused, as the service does
 public slots:
  // The parameter and return types form the D-Bus signature (susssasa{sv}i, returning u). Changing
  // one, even an unused one, means the caller's message no longer finds this slot.
  uint Notify(const QString&, uint, const QString& icon, const QString& summary, const QString& body,
              const QStringList& offered, const QVariantMap& hints, int) {
    received << summary + u'\n' + body;
    icons << icon << hints.value(QStringLiteral("image-path")).toString();
    actions << offered;
    // Incremented before it is returned, so the first id is 1. The notification protocol does not
    // allow 0 as an id.
    return ++lastId;
  }
};

// Stands in for the file manager on the same bus: records the folders it
// is asked to open.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList shownFolders;
 public slots:
  // The folders arrive as URI strings, not paths, which is why closingReport compares them with
  // QUrl::toString().
  void ShowFolders(const QStringList& uris, const QString&) { shownFolders << uris; }
};

// What one export showed at its end.
struct Report {
  // Stays false when the export ends without a report, as after a cancel. FinishExport also uses
  // it to answer one box only.
  bool shown = false;
  QString headline;
  QString message;
  QStringList buttons;
};

// Returns an invalid size (-1 by -1) when the file is missing or too short, which misses an
// expected size by far more than the one pixel allowed.
QSize ImageSize(const QString& path) {
  // Targa is read from its header: width and height, little-endian, at 12.
  if (path.endsWith(u".tga")) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // 18 bytes is the fixed length of a Targa header; a shorter file can't be a whole image.
    const QByteArray header = file.read(18);
    if (header.size() < 18) return {};
    // The quint8 casts matter where char is signed: a byte of 0x8E would otherwise become negative
    // and spoil the result. Width 1166 is stored as 8E 04, giving 142 + 4 * 256.
    auto word = [&](int at) { return int(quint8(header[at])) | int(quint8(header[at + 1])) << 8; };
    return {word(12), word(14)};
  }
  return QImageReader(path).size();
}

// Adds each parent folder, with its trailing slash, to the expected files, so that the list can be
// compared with TreeOf(). "x/y/deep-1.png" brings in "x/" and "x/y/". An empty folder can't be
// expressed this way.
QStringList WithFolders(const QStringList& files) {
  QStringList entries = files;
  for (const QString& file : files) {
    for (qsizetype slash = file.indexOf(u'/'); slash >= 0; slash = file.indexOf(u'/', slash + 1)) {
      // Pages of one document share a folder, which must be listed once only.
      if (!entries.contains(file.left(slash + 1))) entries << file.left(slash + 1);
    }
  }
  // The comparison with TreeOf() depends on order, and the folders were appended behind the files.
  entries.sort();
  return entries;
}

// Names the pages as an export does: `folder` is empty or ends with a slash, and `digits` is the
// width of the document's highest page number. Page 3 of 14 becomes "tracemonkey-03.jpg", page 1
// of 2 "F1040-1.png".
QStringList Pages(const QString& folder, const QString& base, const QString& extension, QList<int> numbers, int digits) {
  QStringList files;
  for (int number : numbers) {
    // The form of arg() with several strings fills all places in one pass, so a percent sign in a
    // folder or base name is not taken for a place marker.
    files << QStringLiteral("%1%2-%3.%4").arg(folder, base, QString::number(number).rightJustified(digits, u'0'), extension);
  }
  return files;
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  // One window for all tests: a window that goes answers every later alert
  // of the program as a quit would, so the quit test comes last.
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  // Qt Test runs these in the order declared, with init() and cleanup() around every data row.
  // Moving a line here changes the order of the run, which matters for the quit test.
  void requestFromPanel_data();
  void requestFromPanel();
  void exportWritesTheChosenPages_data();
  void exportWritesTheChosenPages();
  void destinationPanel();
  void progressSheetSteps();
  void progressSheetOfARealExport();
  void cancelDuringTheSecondDocument();
  void closingReport_data();
  void closingReport();
  void dragOutConvertsExactlyThoseRows_data();
  void dragOutConvertsExactlyThoseRows();
  void quitWhileAnExportRuns();

 private:
  // Copies corpus documents to the given paths below the work folder
  // ("corpus name>relative path"), adds them (a folder: with its tree kept)
  // and returns the work-folder paths.
  QStringList Place(const QStringList& copies);
  void Add(const QStringList& paths, bool keepTree);
  QString NewFolder(const QString& name);
  void Break(const QString& path);
  // Runs Convert All into `folder` through the destination panel.
  void ConvertAllInto(const QString& folder);
  // Waits for the export to end, answering its report with `answer`.
  Report FinishExport(const QString& answer = QStringLiteral("OK"));
  template <typename T>
  T* Control(const char* name) {
    return Find<T>(*delegate_, name);
  }

  // Declared ahead of delegate_ so that it is destroyed after it: the program must not outlive the
  // configuration it was started with.
  std::unique_ptr<TemporaryConfig> config_;
  // Replaced in init(); dropping the old one deletes that test's documents and output from disk.
  std::unique_ptr<QTemporaryDir> work_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<QProcess> bus_;
  FakeNotifications notifications_;
  FakeFileManager fileManager_;
  // Stays false where dbus-daemon is not installed; every check that needs the bus must ask this
  // first.
  bool notificationsListening_ = false;
};

void ExportTest::initTestCase() {
  // A private session bus with a notification service of our own; it must
  // exist before anything opens the bus. Without the bus daemon the
  // notification goes nowhere and is not checked.
  bus_ = std::make_unique<QProcess>();
  // Drops the address inherited from the desktop, so that no test notification reaches the real
  // session of whoever runs the tests.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
    // With --nofork the daemon stays our child process, so cleanupTestCase can kill it.
    // --print-address writes the address to its standard output, where it is read below.
    bus_->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    QVERIFY(bus_->waitForStarted(5000) && bus_->waitForReadyRead(5000));
    const QByteArray address = bus_->readLine().trimmed();
    // Qt opens the session bus once, on first use, and reads the address from the environment
    // then. Setting it after the window exists would be too late.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A second connection, apart from the program's own, plays the desktop's side. closingReport
    // gets it back by the name "service" to send a signal from it.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("service"));
    // The object is registered before the service name, so a caller that finds the name on the bus
    // also finds the object.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications_,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager_,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    notificationsListening_ = true;
  }
  config_ = std::make_unique<TemporaryConfig>();
  // The configuration must be in place before this line, since the program may read its settings
  // as soon as it is constructed.
  delegate_ = std::make_unique<AppDelegate>(AppSettings{});
  delegate_->window()->show();
  QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
}

void ExportTest::init() {
  // An export left over from the previous test would go on writing and change the counters; stop
  // here rather than fail somewhere confusing.
  QVERIFY(!delegate_->IsExportRunning());
  // Empties the list before the old work folder goes below, so that no row points to a deleted
  // document.
  delegate_->files().RemoveAll();
  ResetOptions(*delegate_);
  // requestFromPanel stores an overwrite choice in this file; without the removal it would carry
  // over to the tests that follow.
  QFile::remove(PreferencesFilePath(kGeneralPreferencesFileFormat));
  work_ = std::make_unique<QTemporaryDir>();
  // The previous test's notification travels asynchronously over the bus;
  // let it land before starting afresh, or it is counted against this test.
  if (notificationsListening_) QTest::qWait(500);
  notifications_.received.clear();
  notifications_.icons.clear();
  notifications_.actions.clear();
  fileManager_.shownFolders.clear();
}

// Qt Test calls this after a failed row too. delegate_ is null once the quit test has run.
void ExportTest::cleanup() {
  // A failed test may leave its export running.
  if (delegate_ != nullptr && delegate_->IsExportRunning()) {
    delegate_->exportRun().cancelConversion();
    // Cancelling only asks the export to stop; the events must run until it has ended, or init()
    // fails the next test as well.
    FinishExport();
  }
}

void ExportTest::cleanupTestCase() {
  // The program goes before its bus, so it never runs on a dead connection. After the quit test
  // the pointer is already null and this does nothing.
  delegate_.reset();
  // Not running means that no daemon was found and the process was never started.
  if (bus_->state() != QProcess::NotRunning) {
    bus_->kill();
    bus_->waitForFinished();
  }
}

// Gives up at the first copy that fails and returns an empty list, so a caller can detect the
// failure by comparing the sizes.
QStringList ExportTest::Place(const QStringList& copies) {
  QStringList placed;
  for (const QString& copy : copies) {
    // "F1040.PDF>a/report.pdf" splits into the corpus name "F1040.PDF" and the target
    // "a/report.pdf", which lets one corpus document appear under several names.
    const QString name = copy.section(u'>', 0, 0);
    const QString target = work_->filePath(copy.section(u'>', 1, 1));
    if (!CopyCorpus(name, target)) return {};
    placed << target;
  }
  return placed;
}

void ExportTest::Add(const QStringList& paths, bool keepTree) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  delegate_->files().StartAddingBatch(urls, keepTree, true, std::nullopt);
  // Adding goes on after StartAddingBatch returns, so the rows can be relied on only after this
  // wait. A failed check here leaves this helper only; the calling test carries on with its
  // failure recorded.
  QVERIFY(WaitForBatches(*delegate_));
}

QString ExportTest::NewFolder(const QString& name) {
  const QString folder = work_->filePath(name);
  QDir().mkpath(folder);
  return folder;
}

// Call it after Add(): the document is then already in the list as a good one, and fails only when
// the export opens it.
void ExportTest::Break(const QString& path) {
  QFile file(work_->filePath(path));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("not a PDF any more");
}

// Takes the same path as a user: triggers the toolbar action, waits for the panel, picks the
// folder and accepts. On return the export is running, and the test must see it through, usually
// with FinishExport().
void ExportTest::ConvertAllInto(const QString& folder) {
  Control<QAction>("exportAllToolbarItem")->trigger();
  QFileDialog* panel = nullptr;
  // The panel may not be there as soon as the action returns. The assignment sits inside the macro
  // so that each retry asks for it again.
  QTRY_VERIFY((panel = qobject_cast<QFileDialog*>(delegate_->exportRun().destinationPanel())) != nullptr);
  QTRY_VERIFY(panel->isVisible());
  panel->setDirectory(folder);
  panel->selectFile(folder);
  // accept() is protected in QFileDialog but public in QDialog; the call through the base still
  // reaches the override, as it is virtual.
  static_cast<QDialog*>(panel)->accept();  // the dialog's own OK handling
  // Checked without waiting: accepting the panel has to mark the export as running at once, or the
  // loop in FinishExport would end before it began.
  QVERIFY(delegate_->IsExportRunning());
}

// Runs the event loop until the export ends and returns what its report showed. After a cancel, or
// when 60 seconds pass, `shown` is still false.
Report ExportTest::FinishExport(const QString& answer) {
  // The report waits in an event loop of its own: a timer answers it there.
  Report report;
  QTimer answerer;
  // While the report is up, the loop below is held inside processEvents(), but the report's own
  // loop still fires this timer.
  connect(&answerer, &QTimer::timeout, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The timer may fire again before the answered box has gone; without the second test it would
    // be read and pressed twice.
    if (box == nullptr || report.shown) return;
    // Read before the press, because afterwards the box may be closed and its contents gone.
    report = {true, box->text(), box->informativeText(), ButtonTitles(box)};
    Press(box, answer);
  });
  answerer.start(10);
  QDeadlineTimer deadline(60000);
  while (delegate_->IsExportRunning() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // One more round for what the end of the export may have left in the queue.
  QCoreApplication::processEvents();
  return report;
}

void ExportTest::requestFromPanel_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("overwriteStored");  // -1: no preferences file
  QTest::addColumn<int>("pageMode");
  QTest::addColumn<int>("expectedType");
  QTest::addColumn<double>("expectedQuality");
  QTest::addColumn<qint64>("expectedResolution");
  // The panel holds quality 0.5 and 150 dpi, pages 3 to 5.
  QTest::newRow("JPEG") << 4 << -1 << 0 << 4 << 0.5 << qint64(150);
  QTest::newRow("tag 0 becomes JPEG") << 0 << -1 << 0 << 4 << 0.5 << qint64(150);
  QTest::newRow("tag 24 becomes JPEG") << 24 << -1 << 0 << 4 << 0.5 << qint64(150);
  // The panel says 150 dpi, but this type is expected to ask for 200; quality still follows the
  // panel.
  QTest::newRow("JPEG 2000: quality, 200 dpi") << 3 << -1 << 0 << 3 << 0.5 << qint64(200);
  // Types without a quality setting must ask for 0.0 although the panel holds 0.5.
  QTest::newRow("PNG: no quality") << 7 << -1 << 0 << 7 << 0.0 << qint64(150);
  QTest::newRow("GIF: 200 dpi") << 2 << -1 << 0 << 2 << 0.0 << qint64(200);
  QTest::newRow("Apple icon: 200 dpi") << 6 << -1 << 0 << 6 << 0.0 << qint64(200);
  QTest::newRow("CMYK TIFF: 200 dpi though enabled") << 13 << -1 << 0 << 13 << 0.0 << qint64(200);
  QTest::newRow("BMP") << 11 << -1 << 0 << 11 << 0.0 << qint64(150);
  QTest::newRow("overwrite stored on") << 7 << 1 << 0 << 7 << 0.0 << qint64(150);
  // Stored off and no file at all (-1) must both lead to a request that does not overwrite.
  QTest::newRow("overwrite stored off") << 7 << 0 << 0 << 7 << 0.0 << qint64(150);
  QTest::newRow("single page") << 7 << -1 << 1 << 7 << 0.0 << qint64(150);
  QTest::newRow("page range") << 7 << -1 << 2 << 7 << 0.0 << qint64(150);
}

// Starts no export: it sets the panel and asks directly for the request that Convert would hand
// over. That makes every type quick to check without a document.
void ExportTest::requestFromPanel() {
  QFETCH(int, type);
  QFETCH(int, overwriteStored);
  QFETCH(int, pageMode);
  QFETCH(int, expectedType);
  QFETCH(double, expectedQuality);
  QFETCH(qint64, expectedResolution);
  // For -1 nothing is written, and init() has already removed the file, so the program's default
  // applies.
  if (overwriteStored >= 0) {
    QVERIFY(WritePreferencesFile({{pref::kOverWriteExistingFile, overwriteStored == 1}}, kGeneralPreferencesFileFormat));
  }
  SelectImageType(*delegate_, type);
  SetQuality(*delegate_, 0.5);
  SetResolutionText(*delegate_, QStringLiteral("150"));
  SetPages(*delegate_, pageMode, QStringLiteral("3"), QStringLiteral("5"));

  ImageConversion request;
  QVERIFY(delegate_->exportRun().GetConversionSettings(&request));
  QCOMPARE(CodeOf(request.options.imageType), expectedType);
  QCOMPARE(request.options.compressionQuality, expectedQuality);
  QCOMPARE(request.options.resolution, expectedResolution);
  QCOMPARE(int(request.options.colorModel), 1);
  // The fields are read whatever the page mode.
  QVERIFY(request.options.pages == PageSet::Clamped(PageRangeFromCode(pageMode), 3, 5));
  QCOMPARE(int(request.overwriteExisting), overwriteStored == 1 ? 1 : 0);
  QCOMPARE(int(request.resizeEnabled), 0);
  QCOMPARE(int(request.offsetPageNumbers), 0);
  QVERIFY(!request.outputBaseName.has_value());
  QVERIFY(request.progress != nullptr);
}

void ExportTest::exportWritesTheChosenPages_data() {
  QTest::addColumn<QStringList>("copies");  // corpus name>place below the work folder
  QTest::addColumn<QString>("added");       // a folder added with its tree kept; empty: the copies
  QTest::addColumn<QStringList>("broken");  // copies damaged after adding
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("resolution");
  QTest::addColumn<bool>("separate");
  QTest::addColumn<QList<int>>("pages");  // mode, first, last
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<QSize>("firstImageSize");  // of the first expected file, when not empty

  // Mode 0 takes every page whatever the numbers say: with 1 and 1 here, both pages of F1040.PDF
  // are still expected.
  const QList<int> all{0, 1, 1};
  // 85 by 110 pixels at 10 dpi is a page of 8.5 by 11 inches. Both documents have two pages, hence
  // one digit in the page numbers.
  QTest::newRow("PNG at 10 dpi, a folder per document")
      << QStringList{"F1040.PDF>F1040.PDF", "rotate-0-90.pdf>rotate-0-90.pdf"} << QString() << QStringList{} << 7
      << "10" << true << all
      << (Pages("F1040/", "F1040", "png", {1, 2}, 1) + Pages("rotate-0-90/", "rotate-0-90", "png", {1, 2}, 1))
      << QSize(85, 110);
  QTest::newRow("tag 24 writes JPEG, one shared folder")
      << QStringList{"F1040.PDF>F1040.PDF"} << QString() << QStringList{} << 24 << "10" << false << all
      << Pages("", "F1040", "jpg", {1, 2}, 1) << QSize(85, 110);
  // A document with a single page gets no page number: "r.jpg", not "r-1.jpg".
  QTest::newRow("tag 0 writes JPEG")
      << QStringList{"rotate-180.pdf>r.pdf"} << QString() << QStringList{} << 0 << "10" << false << all
      << QStringList{"r.jpg"} << QSize(85, 110);
  // 1166 by 1653 pixels is 5.83 by 8.27 inches at 200 dpi. Had the control's 10 dpi been used, the
  // image would be about 58 by 83.
  QTest::newRow("Targa carries 200 dpi whatever the control says")
      << QStringList{"rotate-270.pdf>r.pdf"} << QString() << QStringList{} << 9 << "10" << false << all
      << QStringList{"r.tga"} << QSize(1166, 1653);
  // The range misses the 2-page document altogether, and both its pages are expected then. In the
  // 14-page document the numbers have two digits: 03, 04, 05.
  QTest::newRow("pages 3 to 5 of a 2-page and a 14-page document")
      << QStringList{"F1040.PDF>F1040.PDF", "tracemonkey.pdf>tracemonkey.pdf"} << QString() << QStringList{} << 4
      << "10" << false << QList<int>{2, 3, 5}
      << (Pages("", "F1040", "jpg", {1, 2}, 1) + Pages("", "tracemonkey", "jpg", {3, 4, 5}, 2)) << QSize();
  // The page number stays in "F1040-1.png" although one page is written, because the document has
  // two.
  QTest::newRow("single page 9 of a 2-page document falls back to page 1")
      << QStringList{"F1040.PDF>F1040.PDF"} << QString() << QStringList{} << 7 << "10" << false
      << QList<int>{1, 9, 9} << Pages("", "F1040", "png", {1}, 1) << QSize();
  // Only the folder of the second document is renamed; the image inside keeps the name
  // "report.png".
  QTest::newRow("two report.pdf: report and report 1")
      << QStringList{"F1040.PDF>a/report.pdf", "rotate-180.pdf>b/report.pdf"} << QString() << QStringList{} << 7
      << "10" << true << all << (Pages("report/", "report", "png", {1, 2}, 1) + QStringList{"report 1/report.png"})
      << QSize();
  // The mirror starts below the added folder, so "docs" itself does not appear in the output.
  QTest::newRow("tree kept, shared folders mirror it")
      << QStringList{"rotate-180.pdf>docs/top.pdf", "F1040.PDF>docs/x/y/deep.pdf"} << "docs" << QStringList{} << 7
      << "10" << false << all << (QStringList{"top.png"} + Pages("x/y/", "deep", "png", {1, 2}, 1)) << QSize();
  QTest::newRow("tree kept, a folder per document inside the mirror")
      << QStringList{"rotate-180.pdf>docs/top.pdf", "F1040.PDF>docs/x/y/deep.pdf"} << "docs" << QStringList{} << 7
      << "10" << true << all << (QStringList{"top/top.png"} + Pages("x/y/deep/", "deep", "png", {1, 2}, 1))
      << QSize();
  QTest::newRow("a failed document leaves no folder of its own")
      << QStringList{"F1040.PDF>good.pdf", "rotate-180.pdf>broken.pdf"} << QString() << QStringList{"broken.pdf"}
      << 7 << "10" << true << all << Pages("good/", "good", "png", {1, 2}, 1) << QSize();
}

void ExportTest::exportWritesTheChosenPages() {
  QFETCH(QStringList, copies);
  QFETCH(QString, added);
  QFETCH(QStringList, broken);
  QFETCH(int, type);
  QFETCH(QString, resolution);
  QFETCH(bool, separate);
  QFETCH(QList<int>, pages);
  QFETCH(QStringList, expected);
  QFETCH(QSize, firstImageSize);
  const QStringList placed = Place(copies);
  QCOMPARE(placed.size(), copies.size());
  // A kept tree is added as one folder, yet the list must still show one row per copied document,
  // as the next check makes sure.
  Add(added.isEmpty() ? placed : QStringList{work_->filePath(added)}, !added.isEmpty());
  QCOMPARE(delegate_->fileList()->rowCount(), copies.size());
  for (const QString& path : broken) Break(path);
  SelectImageType(*delegate_, type);
  SetResolutionText(*delegate_, resolution);
  SetPages(*delegate_, pages[0], QString::number(pages[1]), QString::number(pages[2]));
  Control<QCheckBox>("createSeparateFolderForEachFileButtonOutlet")->setChecked(separate);

  const QString destination = NewFolder(QStringLiteral("out"));
  ConvertAllInto(destination);
  const Report report = FinishExport();
  QVERIFY(report.shown);
  // Compares the entire tree, so a surplus file or folder fails the test just as a missing one
  // does.
  QCOMPARE(TreeOf(destination), WithFolders(expected));
  // Rows that give QSize() are skipped here, as a default size counts as empty.
  if (!firstImageSize.isEmpty()) {
    const QSize size = ImageSize(QDir(destination).filePath(expected.first()));
    // One pixel of leeway, since a page size in points seldom comes to whole pixels at the chosen
    // resolution.
    QVERIFY2(qAbs(size.width() - firstImageSize.width()) <= 1 && qAbs(size.height() - firstImageSize.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
  }
}

void ExportTest::destinationPanel() {
  Add(Place({"F1040.PDF>F1040.PDF"}), false);
  delegate_->imageListTable()->clearSelection();
  // Convert with nothing selected: no panel, no message.
  Control<QAction>("exportToolbarItem")->trigger();
  // Gives a panel or message that was merely queued the chance to appear before the checks that
  // there is none.
  QCoreApplication::processEvents();
  QVERIFY(delegate_->exportRun().destinationPanel() == nullptr);
  QVERIFY(QApplication::activeModalWidget() == nullptr);

  // A cancelled panel starts nothing.
  Control<QAction>("exportAllToolbarItem")->trigger();
  QFileDialog* panel = nullptr;
  QTRY_VERIFY((panel = qobject_cast<QFileDialog*>(delegate_->exportRun().destinationPanel())) != nullptr);
  QCOMPARE(panel->windowModality(), Qt::WindowModal);
  QCOMPARE(panel->windowTitle(), QStringLiteral("Convert"));
  QCOMPARE(panel->fileMode(), QFileDialog::Directory);
  panel->reject();
  // The panel is let go some time after reject(), so this has to be polled.
  QTRY_VERIFY(delegate_->exportRun().destinationPanel() == nullptr);
  QVERIFY(!delegate_->IsExportRunning());
  QVERIFY(delegate_->exportRun().sourceURLs.isEmpty());

  // The next Convert works as ever, with the selection only.
  delegate_->files().SelectAll();
  const QString destination = NewFolder(QStringLiteral("out"));
  ConvertAllInto(destination);
  QVERIFY(FinishExport().shown);
  // This test sets no options, so the tree also pins what ResetOptions() leaves: JPEG, all pages
  // and a folder per document.
  QCOMPARE(TreeOf(destination), WithFolders(Pages("F1040/", "F1040", "jpg", {1, 2}, 1)));
}

// Plays the part of the export by hand and calls the sheet's steps in order, so each number can be
// checked with no conversion running.
void ExportTest::progressSheetSteps() {
  auto* documents = Control<QProgressBar>("conversionProgressIndicator");
  auto* pages = Control<QProgressBar>("pageProcessingProgressIndicator");
  auto* documentLine = Control<QLabel>("conversionFileNumberStaticText");
  auto* pageLine = Control<QLabel>("conversionPageNumberStaticText");
  QDialog* sheet = delegate_->exportRun().exportProgressSheet();
  QVERIFY(documents && pages && documentLine && pageLine);

  // The count has to be set before the sheet begins, as the bar takes its length from it: 3
  // documents and 2 further steps make 5.
  delegate_->exportRun().numOfFilesForConversion = 3;
  delegate_->exportRun().fileProcessingIndex = 0;
  delegate_->exportRun().BeginProgressSheet();
  QTRY_VERIFY(sheet->isVisible());
  QCOMPARE(sheet->windowModality(), Qt::WindowModal);
  QCOMPARE(documents->maximum(), 5);
  QCOMPARE(documents->value(), 0);
  delegate_->exportRun().ChangeProgressStatus(ProgressStatus{1});
  // No document has been taken yet, so the line has no file name and counts 0.
  QCOMPARE(documentLine->text(), QStringLiteral("(0 of 3)"));
  QCOMPARE(documents->value(), 1);

  delegate_->exportRun().currentProcessingPDFFileName = QStringLiteral("report.pdf");
  delegate_->exportRun().ResetPageProcessingProgressBar(10);
  QCOMPARE(pages->maximum(), 10);
  QCOMPARE(pages->value(), 0);
  QCOMPARE(pageLine->text(), QStringLiteral("Page 0"));
  delegate_->exportRun().ChangeProgressStatus(ProgressStatus{3});
  // The test itself leaves fileProcessingIndex at 0; the line counts from 1 once a document has
  // begun.
  QCOMPARE(documentLine->text(), QStringLiteral("report.pdf (1 of 3)"));
  QCOMPARE(documents->value(), 2);
  // Pages may be reported out of order. The line shows the latest number, 3, while the bar counts
  // the reports, 2; setting the bar from the page number would make it jump back.
  delegate_->exportRun().UpdatePageProgressStatus(4);
  delegate_->exportRun().UpdatePageProgressStatus(3);
  QCOMPARE(pageLine->text(), QStringLiteral("Page 3"));
  QCOMPARE(pages->value(), 2);

  // Codes above 5 change nothing; the others advance the bar.
  delegate_->exportRun().ChangeProgressStatus(ProgressStatus{6});
  QCOMPARE(documents->value(), 2);
  delegate_->exportRun().ChangeProgressStatus(ProgressStatus{4});
  QCOMPARE(documents->value(), 3);

  // Escape asks for cancellation and keeps the sheet up until the export ends.
  QVERIFY(!delegate_->exportRun().isConversionCancelled);
  // A QDialog closes on Escape by default, which would leave the export running without its sheet.
  QTest::keyClick(sheet, Qt::Key_Escape);
  QVERIFY(delegate_->exportRun().isConversionCancelled);
  QVERIFY(sheet->isVisible());
  delegate_->exportRun().EndProgressSheet();
  QTRY_VERIFY(!sheet->isVisible());
  // The window is shared by all tests, so the flag must not stay set for the next one.
  delegate_->exportRun().isConversionCancelled = false;
}

void ExportTest::progressSheetOfARealExport() {
  Add(Place({"F1040.PDF>F1040.PDF", "rotate-180.pdf>rotate-180.pdf", "tracemonkey.pdf>tracemonkey.pdf"}), false);
  SelectImageType(*delegate_, CodeOf(ImageType::PNG));
  SetResolutionText(*delegate_, QStringLiteral("10"));
  SetPages(*delegate_, 2, QStringLiteral("3"), QStringLiteral("4"));
  ConvertAllInto(NewFolder(QStringLiteral("out")));
  QTRY_VERIFY(delegate_->exportRun().exportProgressSheet()->isVisible());
  // Documents handed over by a second start meanwhile do not reset it (the
  // export runs until its report is answered).
  delegate_->SetEnableDisableControlWhileConversion(CommandState::Busy);
  // Going back to idle is the critical half: it must not take the sheet or its counts away while
  // the export is still running.
  delegate_->SetEnableDisableControlWhileConversion(CommandState::Idle);
  QVERIFY(FinishExport().shown);
  auto* documents = Control<QProgressBar>("conversionProgressIndicator");
  auto* pages = Control<QProgressBar>("pageProcessingProgressIndicator");
  QCOMPARE(documents->maximum(), 5);
  // The bar has to end exactly full, at 3 documents plus 2 steps; a skipped or doubled step would
  // show here.
  QCOMPARE(documents->value(), 5);
  QCOMPARE(Control<QLabel>("conversionFileNumberStaticText")->text(), QStringLiteral("tracemonkey.pdf (3 of 3)"));
  // The last document's whole page count; two of its pages were converted.
  QCOMPARE(pages->maximum(), 14);
  QCOMPARE(pages->value(), 2);
  QVERIFY(!delegate_->exportRun().exportProgressSheet()->isVisible());
}

void ExportTest::cancelDuringTheSecondDocument() {
  // Fourteen pages per document, at 100 dpi rather than 10, keep the second one busy long enough
  // to be cancelled midway.
  Add(Place({"tracemonkey.pdf>d1.pdf", "tracemonkey.pdf>d2.pdf", "tracemonkey.pdf>d3.pdf", "tracemonkey.pdf>d4.pdf"}),
      false);
  SelectImageType(*delegate_, CodeOf(ImageType::PNG));
  SetResolutionText(*delegate_, QStringLiteral("100"));
  const QString destination = NewFolder(QStringLiteral("out"));
  ConvertAllInto(destination);
  // The sheet is up once the export has taken its documents.
  QTRY_VERIFY(delegate_->exportRun().exportProgressSheet()->isVisible());
  QDeadlineTimer deadline(60000);
  // The index is 2 while the second document is converted. Slices of 1 ms make it likely to catch
  // that moment early; the other two conditions keep a failed export from hanging the test.
  while (delegate_->exportRun().fileProcessingIndex < 2 && delegate_->IsExportRunning() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  QCOMPARE(delegate_->exportRun().fileProcessingIndex, 2);
  QTest::mouseClick(Control<QPushButton>("cancelConversionButton"), Qt::LeftButton);
  const Report report = FinishExport();
  // A cancelled export ends silently, with no closing report.
  QVERIFY(!report.shown);
  QVERIFY(!delegate_->exportRun().exportProgressSheet()->isVisible());
  QCOMPARE(delegate_->exportRun().fileProcessingIndex, 2);
  // The first document is whole; the second, cut short, keeps its folder
  // and the pages written before the cancel; the others were not started.
  const QStringList tree = TreeOf(destination);
  const QStringList first = WithFolders(Pages("d1/", "d1", "png", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 2));
  // Checks for presence only, since how many pages of d2 were written before the cancel varies
  // from run to run.
  for (const QString& entry : first) QVERIFY2(tree.contains(entry), qPrintable(entry));
  QVERIFY(tree.contains(QStringLiteral("d2/")));
  for (const QString& entry : tree) {
    QVERIFY2(entry.startsWith(u"d1/") || entry.startsWith(u"d2/"), qPrintable(entry));
    QVERIFY2(!entry.contains(u".pictavel-"), qPrintable(entry));
  }
  // The end of the export must take the flag back, or the next one would begin as cancelled.
  QVERIFY(!delegate_->exportRun().isConversionCancelled);
  QVERIFY(notifications_.received.isEmpty());
}

void ExportTest::closingReport_data() {
  QTest::addColumn<QStringList>("broken");
  QTest::addColumn<QString>("headline");
  QTest::addColumn<QStringList>("buttons");
  QTest::addColumn<QString>("answer");
  const QString failure = QStringLiteral(
      "Documents that are damaged, have no pages or cannot be opened with their password are not converted; neither "
      "are pages that cannot be written to the destination folder.");
  const QStringList both{"OK", "Open Destination"};
  QTest::newRow("all converted, open the destination")
      << QStringList{} << "All documents were converted." << both << "Open Destination";
  QTest::newRow("some failed") << QStringList{"b.pdf"} << "Some documents were converted." << both << "OK";
  QTest::newRow("some failed, open the destination")
      << QStringList{"b.pdf"} << "Some documents were converted." << both << "Open Destination";
  // With nothing written there is no folder worth opening, so the report offers OK alone.
  QTest::newRow("none converted") << QStringList{"a.pdf", "b.pdf"} << "No document could be converted."
                                  << QStringList{"OK"} << "OK";
}

void ExportTest::closingReport() {
  QFETCH(QStringList, broken);
  QFETCH(QString, headline);
  QFETCH(QStringList, buttons);
  QFETCH(QString, answer);
  Add(Place({"rotate-180.pdf>a.pdf", "rotate-270.pdf>b.pdf"}), false);
  for (const QString& path : broken) Break(path);
  SelectImageType(*delegate_, CodeOf(ImageType::PNG));
  SetResolutionText(*delegate_, QStringLiteral("10"));
  OpenedUrls opened;
  // Must be set before the export ends, because pressing Open Destination opens the folder while
  // FinishExport() is still running.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  const QString destination = NewFolder(QStringLiteral("out"));
  ConvertAllInto(destination);
  const Report report = FinishExport(answer);
  // Comes before the checks: a failed one returns from the test, and the handler would then point
  // to a destroyed local object.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QVERIFY(report.shown);
  QCOMPARE(report.headline, headline);
  QCOMPARE(report.buttons, buttons);
  // The message is there to explain failures, so it is empty exactly when no document was broken.
  QCOMPARE(report.message.isEmpty(), broken.isEmpty());
  // Each failed document is listed with why it failed.
  for (const QString& path : broken) {
    const QString line = QFileInfo(path).fileName() + QStringLiteral(": ");
    QVERIFY2(report.message.contains(line), qPrintable(report.message));
  }
  const QList<QUrl> expectedOpened =
      answer == u"Open Destination" ? QList<QUrl>{QUrl::fromLocalFile(destination)} : QList<QUrl>{};
  QCOMPARE(opened.urls, expectedOpened);
  if (notificationsListening_) {
    // The body ends with its last line, not a line break.
    const QString body = report.message.isEmpty() ? headline : headline + u'\n' + report.message;
    // Polled because the notification crosses the bus after the report is answered. Summary and
    // body are joined as Notify() records them.
    QTRY_COMPARE(notifications_.received, QStringList{QStringLiteral("Conversion Completed\n") + body});
    QCOMPARE(notifications_.icons, QStringList(2, QStringLiteral("org.pictavel.Pictavel")));
    // Where there are images, the notification opens their folder.
    const bool offersFolder = buttons.contains(QStringLiteral("Open Destination"));
    // value(0) gives an empty list where no notification was recorded, so the lookup can't run
    // past the end.
    QCOMPARE(notifications_.actions.value(0).contains(QStringLiteral("open-folder")), offersFolder);
    QDBusMessage invoked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("ActionInvoked"));
    // The signal carries the id as an unsigned number and then the action's key. The id must be
    // that of the last notification, or the program could not tell it is meant.
    invoked << notifications_.lastId << QStringLiteral("open-folder");
    QVERIFY(QDBusConnection(QStringLiteral("service")).send(invoked));
    const QStringList expectedFolders =
        offersFolder ? QStringList{QUrl::fromLocalFile(destination).toString()} : QStringList{};
    // Waits only where a folder is due; an empty list would match at once and prove nothing.
    if (offersFolder) QTRY_COMPARE(fileManager_.shownFolders, expectedFolders);
    // Leaves time for a call that should not come: one with no folder offered, or a second one for
    // the same click.
    QTest::qWait(100);
    QCOMPARE(fileManager_.shownFolders, expectedFolders);
  }
}

void ExportTest::dragOutConvertsExactlyThoseRows_data() {
  QTest::addColumn<int>("lastPage");
  QTest::addColumn<bool>("converts");
  QTest::newRow("two of three rows") << 1 << true;
  // Pages 1 to 0 is a range that ends before it begins.
  QTest::newRow("wrong page range: nothing") << 0 << false;
}

void ExportTest::dragOutConvertsExactlyThoseRows() {
  QFETCH(int, lastPage);
  QFETCH(bool, converts);
  Add(Place({"F1040.PDF>Report.pdf", "rotate-180.pdf>middle.pdf", "rotate-270.pdf>last.pdf"}), false);
  // Selects the one row that is not dragged, so the test fails if the export goes by the selection
  // instead of the rows it is given.
  delegate_->imageListTable()->selectRow(1);
  SelectImageType(*delegate_, CodeOf(ImageType::PNG));
  SetResolutionText(*delegate_, QStringLiteral("10"));
  SetPages(*delegate_, 2, QStringLiteral("1"), QString::number(lastPage));
  const QString destination = NewFolder(QStringLiteral("drop"));
  // Set up before the drop so that the warning finds its answer; a warning is expected only in the
  // row that converts nothing.
  const auto warning = AnswerNextAlert(QStringLiteral("OK"), converts ? 0 : 10000);
  // Rows are counted from 0, so these are Report.pdf and last.pdf. The names come back while the
  // conversion is still to be done.
  const std::optional<QStringList> names = delegate_->exportRun().NamesOfPromisedFilesDroppedAtDestination(destination, {0, 2});
  QCoreApplication::processEvents();
  QCOMPARE(warning->shown, !converts);
  if (!converts) {
    QVERIFY(!names);
    QVERIFY(!delegate_->IsExportRunning());
    QCOMPARE(TreeOf(destination), QStringList{});
    return;
  }
  // The promised names are those of the folders, without an extension, in the order of the rows.
  QCOMPARE(names.value_or(QStringList{}), (QStringList{"Report", "last"}));
  QVERIFY(delegate_->exportRun().exportProgressSheet()->isVisible() || delegate_->IsExportRunning());
  const Report report = FinishExport();
  QCOMPARE(report.headline, QStringLiteral("All documents were converted."));
  // Report.pdf has two pages and keeps the number of the one converted; last.pdf has a single page
  // and gets none. Nothing from middle.pdf may appear.
  QCOMPARE(TreeOf(destination), WithFolders({"Report/Report-1.png", "last/last.png"}));
}

void ExportTest::quitWhileAnExportRuns() {
  // The first document is long enough, at 234 pages, to be still in work when the program goes.
  Add(Place({"long-234-pages.pdf>book.pdf", "tracemonkey.pdf>later.pdf"}), false);
  SelectImageType(*delegate_, CodeOf(ImageType::PNG));
  SetResolutionText(*delegate_, QStringLiteral("72"));
  const QString destination = NewFolder(QStringLiteral("out"));
  ConvertAllInto(destination);
  QTRY_VERIFY(delegate_->exportRun().exportProgressSheet()->isVisible());
  QTRY_VERIFY(delegate_->exportRun().fileProcessingIndex == 1);
  // Waits until the first document has its folder, so that the quit cuts it short in the middle
  // and the check for "book/" below holds.
  QTRY_VERIFY(QDir(destination).exists(QStringLiteral("book")));
  // Convert from the menu meanwhile starts nothing.
  Control<QAction>("exportAllToolbarItem")->trigger();
  QCoreApplication::processEvents();
  QVERIFY(delegate_->exportRun().destinationPanel() == nullptr);

  QElapsedTimer quitting;
  quitting.start();
  // Destroying the program stands for quitting: it has to stop the running export by itself, with
  // no event loop to help from the test.
  delegate_.reset();
  // Five seconds leave room to finish the page in hand, but would expose a quit that waits for the
  // remaining pages.
  QVERIFY2(quitting.elapsed() < 5000, qPrintable(QString::number(quitting.elapsed())));
  // Quitting stops like a cancel: the document cut short keeps what it
  // wrote, with no temporary file left; the next one never started.
  const QStringList tree = TreeOf(destination);
  QVERIFY(tree.contains(QStringLiteral("book/")));
  for (const QString& entry : tree) {
    QVERIFY2(entry.startsWith(u"book/") && !entry.contains(u".pictavel-"), qPrintable(entry));
  }
}

// The generated file included below is needed because the Q_OBJECT classes are declared in this
// source file and not in a header.
QTEST_MAIN(ExportTest)
#include "tst_export.moc"
