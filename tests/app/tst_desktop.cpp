// The window as a desktop program: the option checks see what the user typed
// when the buttons are clicked, one window per desktop session, the Add
// panel and the keyboard, the layout at the smallest window size, toolbar
// images that follow the palette, and the command texts.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLocalServer>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <thread>

#include "OptionsTestSupport.h"
#include "desktop/SingleInstance.h"
#include "widgets/Stepper.h"
#include "widgets/TemplateIcon.h"

using namespace pictavel;
using namespace pictavel::test;

namespace {

// Holds the given variables only and takes nothing from the test's own process, so the result does
// not depend on the desktop it runs on.
QProcessEnvironment Environment(std::initializer_list<std::pair<const char*, const char*>> variables) {
  QProcessEnvironment environment;
  for (const auto& [name, value] : variables) environment.insert(QLatin1String(name), QLatin1String(value));
  return environment;
}

// Replaces an environment variable for as long as it lives.
class ScopedVariable {
 public:
  // Without a value the variable is removed. The old state is read by the initialisers, before the
  // body changes anything.
  ScopedVariable(const char* name, const std::optional<QByteArray>& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name)) {
    if (value) qputenv(name, *value);
    else qunsetenv(name);
  }
  // A variable that was not set is removed again instead of being left behind empty.
  ~ScopedVariable() {
    if (had_) qputenv(name_, before_);
    else qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  bool had_;
  QByteArray before_;
};

// True for a folder that belongs to the effective user and gives group and others no rights. Mode
// 0700 passes, as 0700 & 077 is 0; mode 0750 leaves 050 and fails. A path that cannot be examined
// fails as well.
bool IsPrivateFolder(const QString& folder) {
  struct stat info {};
  return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The colour of the fully opaque pixels of an image, averaged.
QColor OpaqueInk(const QImage& image) {
  qint64 red = 0, green = 0, blue = 0, count = 0;
  // In this format the colours are not multiplied by alpha, and each pixel can be read as a QRgb.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb pixel = argb.pixel(x, y);
      // The soft edges of a drawing are partly transparent; only its solid inside shows the colour
      // it was painted in.
      if (qAlpha(pixel) < 255) continue;
      red += qRed(pixel), green += qGreen(pixel), blue += qBlue(pixel), ++count;
    }
  }
  // Without an opaque pixel there is no average; the invalid colour tells the caller so and avoids
  // a division by zero.
  if (count == 0) return {};
  return QColor(int(red / count), int(green / count), int(blue / count));
}

// Allows a difference of 8 in each channel, for rounding while drawing: 238 matches anything from
// 230 to 246.
bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// The text roles are set per colour group, so that disabled text (0x80) can be told from normal
// text (0xee) in the icon checks.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    dark.setColor(QPalette::Active, role, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Inactive, role, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
  }
  return dark;
}

// Stands in for the file manager: records the folders the window opens.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  // One window for all: alerts are refused once a window has gone (it
  // answers every alert of a quitting program), so the test that makes a
  // window of its own comes last.
  void initTestCase() {
    // Default settings name no lookup host, which rateHiddenWithoutLookupHost relies on.
    delegate_ = std::make_unique<AppDelegate>(AppSettings{});
    delegate_->window()->show();
    // The tests type and check the focus, and only an active window has it.
    QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
  }
  // Brings the shared window back to an empty list, the default options and a fixed size, since
  // the test before may have changed any of them.
  void init() {
    delegate_->files().RemoveAll();
    ResetOptions(*delegate_);
    delegate_->window()->resize(1000, 680);
    delegate_->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
  }
  void cleanup() {
    // The palette belongs to the whole application, so one left by a test would colour the next.
    QApplication::setPalette(QPalette());
    // What a failed check may have left open.
    if (auto* panel = qobject_cast<QDialog*>(delegate_->exportRun().destinationPanel())) panel->reject();
    if (auto* panel = delegate_->window()->findChild<QFileDialog*>(QStringLiteral("addPanel"))) panel->reject();
    QVERIFY(WaitForBatches(*delegate_));
  }
  void cleanupTestCase() { delegate_.reset(); }

  void checksSeeWhatWasTyped_data();
  void checksSeeWhatWasTyped();
  void sessionsGetNamesOfTheirOwn();
  void runtimeFolderIsPrivate();
  void pathsWithNewlinesSurviveTheHandOver();
  void enterOnATypedFolderOpensIt_data();
  void enterOnATypedFolderOpensIt();
  void tabLeavesTheList();
  void closingReportDismissedAnswersOK_data();
  void closingReportDismissedAnswersOK();
  void smallestWindowHoldsTheOptions();
  void stepperArrowsStep();
  void toolbarImagesFollowThePalette();
  void commandsThatOpenADialogSayso();
  void rateHiddenWithoutLookupHost();

 private:
  // Leaves exactly one document in the list, which works because init has emptied it. The adding
  // runs in batches, so the row count is checked only after they have ended.
  void AddOneDocument() {
    QVERIFY(WriteOnePagePdf(folder_.filePath(QStringLiteral("one.pdf")), "0 0 200 100"));
    delegate_->OpenFiles({folder_.filePath(QStringLiteral("one.pdf"))});
    QVERIFY(WaitForBatches(*delegate_));
    QCOMPARE(delegate_->fileList()->rowCount(), 1);
  }

  // Sets the config folder in its constructor, before initTestCase makes the window that reads the
  // settings.
  TemporaryConfig config_;
  QTemporaryDir folder_;
  std::unique_ptr<AppDelegate> delegate_;
};

// The buttons are clicked with the mouse right after typing: the check must
// judge the typed text, not what the field makes of it once editing ends.
void DesktopTest::checksSeeWhatWasTyped_data() {
  // Each row spoils one field and names the warning expected for it. The same four mistakes go
  // through both buttons, and one of them through the menu.
  QTest::addColumn<QString>("field");  // object name of the field typed in
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("button");   // clicked, or "menu": Convert All from the menu
  QTest::addColumn<QString>("warning");  // key of the warning's title
  for (const char* button : {"exportAllButton", "exportButton"}) {
    QTest::addRow("%s: resolution 0", button) << "imageResolutionPopUpOutlet" << "0" << button << "InvalidValueTitle";
    QTest::addRow("%s: empty resolution", button) << "imageResolutionPopUpOutlet" << "" << button << "InvalidValueTitle";
    QTest::addRow("%s: first page 0", button) << "pageRangeStartTextFieldOutlet" << "0" << button
                                              << "WrongPageRangeWarningTitle";
    QTest::addRow("%s: empty last page", button) << "pageRangeEndTextFieldOutlet" << "" << button
                                                 << "WrongPageRangeWarningTitle";
  }
  QTest::addRow("menu: resolution 0") << "imageResolutionPopUpOutlet" << "0" << "menu" << "InvalidValueTitle";
}

void DesktopTest::checksSeeWhatWasTyped() {
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, button);
  QFETCH(QString, warning);
  // The row holds a text key; from here on the variable holds the translated title.
  warning = qtTrId(warning.toLatin1().constData());
  // Some titles quote the typed value in place of %1; the others are compared as they are.
  if (warning.contains(QStringLiteral("%1"))) warning = warning.arg(typed);
  AddOneDocument();
  delegate_->files().SelectRowStartingAtRow(0, 1);
  // Page mode and both fields start out valid, so the text typed below is the only thing wrong.
  SetPages(*delegate_, CodeOf(PageRange::Range), QStringLiteral("1"), QStringLiteral("1"));

  auto* control = delegate_->window()->findChild<QWidget*>(field);
  QWidget* editor = control;
  // An editable combo box takes its keys in the line edit inside it, while the focus is reported
  // on the combo box; hence the two pointers.
  if (auto* combo = qobject_cast<QComboBox*>(control)) editor = combo->lineEdit();
  QTest::mouseClick(editor, Qt::LeftButton);
  QTRY_VERIFY(control->hasFocus());
  // Selecting all and deleting clears the old text first. In the rows with nothing to type, this
  // is what leaves the field empty.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClicks(editor, typed);

  // Queued before the click, because the check waits in the alert's own event loop and the click
  // does not return until it is answered.
  const auto shown = AnswerNextAlert(QStringLiteral("OK"));
  if (button == QStringLiteral("menu")) {
    // Opening the menu takes the focus from the field for a while.
    QFocusEvent menuOpens(QEvent::FocusOut, Qt::PopupFocusReason);
    // Triggering the action in code opens no menu, so the focus event that a real menu would cause
    // is sent by hand.
    QApplication::sendEvent(control, &menuOpens);
    Find<QAction>(*delegate_, "exportAllToolbarItem")->trigger();
  } else {
    QTest::mouseClick(Find<QPushButton>(*delegate_, button.toLatin1().constData()), Qt::LeftButton);
  }
  QTRY_VERIFY(shown->shown);
  QCOMPARE(shown->title, warning);
  QCoreApplication::processEvents();
  // After the warning nothing may go on: no panel asks for a destination and no export runs.
  QVERIFY(delegate_->exportRun().destinationPanel() == nullptr);
  QVERIFY(!delegate_->IsExportRunning());
}

// The socket's name decides which starts of the program find each other. Different sessions must
// get different names, and one session must get the same name however its environment is written.
void DesktopTest::sessionsGetNamesOfTheirOwn() {
  const QString folder = QStringLiteral("/run/user/1000");
  const QString first = SingleInstance::ServerNameFor(folder, Environment({{"DISPLAY", ":0"}}));
  QCOMPARE(QFileInfo(first).absolutePath(), folder);
  // Another display, another Wayland compositor: another session.
  QVERIFY(first != SingleInstance::ServerNameFor(folder, Environment({{"DISPLAY", ":1"}})));
  // DISPLAY is the same on both sides, so only the Wayland display can make the difference.
  QVERIFY(SingleInstance::ServerNameFor(folder, Environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}})) !=
          SingleInstance::ServerNameFor(folder, Environment({{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}})));
  // With no display given at all, the session id has to tell the sessions apart.
  QVERIFY(SingleInstance::ServerNameFor(folder, Environment({{"XDG_SESSION_ID", "3"}})) !=
          SingleInstance::ServerNameFor(folder, Environment({{"XDG_SESSION_ID", "4"}})));
  // The same session, whichever way the program was started.
  QCOMPARE(SingleInstance::ServerNameFor(folder, Environment({{"DISPLAY", ":0.0"}})), first);
  // Once a display is known the session id does not count: adding id 7 leaves the name for :0
  // unchanged.
  QCOMPARE(SingleInstance::ServerNameFor(folder, Environment({{"DISPLAY", ":0"}, {"XDG_SESSION_ID", "7"}})), first);

  // The program's own name follows the display it runs on.
  QTemporaryDir runtime;
  // Mode 0700, owner only. The next test shows that a folder open to others may be turned down.
  QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  ScopedVariable display("DISPLAY", QByteArray(":5"));
  const QString onFive = SingleInstance::DefaultServerName();
  QCOMPARE(QFileInfo(onFive).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
  // Changed directly; the ScopedVariable above still puts the old value back when the test ends.
  qputenv("DISPLAY", ":6");
  QVERIFY(SingleInstance::DefaultServerName() != onFive);
  // The name has to be a full path: QLocalServer puts a bare name into the shared temporary
  // folder.
  QVERIFY(!onFive.startsWith(QStringLiteral("pictavel-")));
}

void DesktopTest::runtimeFolderIsPrivate() {
  // Without $XDG_RUNTIME_DIR the socket goes to a folder of the user's own,
  // never straight into a folder that everyone may write to.
  {
    // The inner block ends this change before the variable is replaced a second time below.
    ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", std::nullopt);
    const QString name = SingleInstance::DefaultServerName();
    QVERIFY(!name.isEmpty());
    QVERIFY2(IsPrivateFolder(QFileInfo(name).absolutePath()), qPrintable(name));
  }
  // A folder others may enter is either made private or not used.
  QTemporaryDir open;
  // In Qt's flags 0x7777 gives read, write and execute to everyone, which is mode 0777.
  QVERIFY(QFile::setPermissions(open.path(), QFile::Permissions(0x7777)));
  ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", open.path().toLocal8Bit());
  const QString name = SingleInstance::DefaultServerName();
  // An empty name means that no folder was accepted. Any other name must lie in a folder that is
  // private by now.
  QVERIFY2(name.isEmpty() || IsPrivateFolder(QFileInfo(name).absolutePath()), qPrintable(name));
}

// Plays both sides in one process: this thread is the running instance, and a second thread sends
// as a newly started one would. The lists must arrive unchanged, so a line break inside a path may
// not split it.
void DesktopTest::pathsWithNewlinesSurviveTheHandOver() {
  const QString name = QDir(folder_.path()).filePath(QStringLiteral("hand-over.socket"));
  SingleInstance running(name);
  QVERIFY(running.Listen());
  QList<QStringList> received;
  connect(&running, &SingleInstance::filesReceived, this, [&](const QStringList& paths) { received << paths; });
  // Line breaks in the middle and at the very end, a plain path and letters outside ASCII.
  const QStringList files{QStringLiteral("/tmp/two\nlines.pdf"), QStringLiteral("/tmp/plain.pdf"),
                          QStringLiteral("/tmp/ends with a line break\n"), QStringLiteral("/tmp/Ünïcode.pdf")};
  // The empty list is a start without files; it has to arrive as well, as an empty list.
  for (const QStringList& sent : {files, QStringList()}) {
    bool handedOver = false;
    // Sent from another thread, so that this one is free to run the event loop that receives it.
    std::thread second([&] { handedOver = SingleInstance(name).SendToRunningInstance(sent); });
    QTRY_VERIFY_WITH_TIMEOUT(received.size() == 1, 10000);
    // The join also makes `handedOver` ready to read, as the other thread writes it.
    second.join();
    QVERIFY(handedOver);
    // Taking the entry out empties the list again, so the wait for a size of 1 works in the next
    // round.
    QCOMPARE(received.takeFirst(), sent);
  }
}

void DesktopTest::enterOnATypedFolderOpensIt_data() {
  QTest::addColumn<QString>("typed");  // relative to the panel's folder
  QTest::addColumn<QString>("opened");
  QTest::newRow("folder name") << "inner" << "inner";
  QTest::newRow("root") << "/" << "/";
}

// Return on a folder's name must move the panel into that folder and do nothing else, even when
// the completion list gets in between.
void DesktopTest::enterOnATypedFolderOpensIt() {
  QFETCH(QString, typed);
  QFETCH(QString, opened);
  const QDir base(folder_.path());
  QVERIFY(base.mkpath(QStringLiteral("inner")));
  QVERIFY(WriteOnePagePdf(base.filePath(QStringLiteral("inner/a.pdf")), "0 0 200 100"));

  Find<QAction>(*delegate_, "addToolbarItem")->trigger();
  QFileDialog* panel = nullptr;
  // The panel is looked up again on each try, as it need not exist right after the action.
  QTRY_VERIFY((panel = delegate_->window()->findChild<QFileDialog*>(QStringLiteral("addPanel"))) != nullptr &&
              panel->isVisible());
  panel->setDirectory(base.path());
  // The object name that Qt's own file dialog gives its name field.
  auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(name != nullptr);
  name->setFocus();
  QTRY_VERIFY(name->hasFocus());
  QTest::keyClicks(name, typed);
  QTest::qWait(200);  // the completion list shows up after a moment
  QTest::keyClick(name, Qt::Key_Return);
  QTest::qWait(200);
  // If the first Return opened the folder, the field is empty and no second one is sent.
  if (panel->isVisible() && !name->text().isEmpty()) QTest::keyClick(name, Qt::Key_Return);  // the list took the first

  QTRY_COMPARE(QDir(panel->directory()).absolutePath(),
               QDir(opened.startsWith(u'/') ? opened : base.filePath(opened)).absolutePath());
  // The folder was opened, not chosen: the panel stays, no batch starts and inner/a.pdf does not
  // reach the list.
  QVERIFY(panel->isVisible());
  QCOMPARE(delegate_->RunningAddingBatches(), 0);
  QVERIFY(WaitForBatches(*delegate_));
  QCOMPARE(delegate_->fileList()->rowCount(), 0);
  if (QCompleter* completer = name->completer(); completer != nullptr && completer->popup() != nullptr) {
    QVERIFY(!completer->popup()->isVisible());
  }
  panel->reject();
}

// Tab has to leave the table instead of moving between its cells. The test walks the whole ring
// once, from the list through the adding options, the conversion options and the two buttons back
// to the list.
void DesktopTest::tabLeavesTheList() {
  AddOneDocument();
  auto* table = delegate_->imageListTable();
  table->setFocus();
  QTRY_VERIFY(table->hasFocus());
  auto* options = Find<QGroupBox>(*delegate_, "conversionSettingsViewOutlet");
  // The adding options below the list come first, as they are read.
  for (const char* name : {"mAddRecursiveCheckBoxButton", "mMaintainDirCheckBoxButton"}) {
    // Keys go to whichever widget has the focus now, since each Tab moves it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(name));
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QWidget* next = QApplication::focusWidget();
  QVERIFY(next != nullptr && next != table);
  QVERIFY2(options->isAncestorOf(next), qPrintable(next->objectName()));
  // On through the options to the two buttons, then round to the list.
  QStringList visited;
  // Ends when the focus is back on the table. The limit of 20 keeps a ring that misses the table
  // from running for ever.
  for (int i = 0; i < 20 && QApplication::focusWidget() != table; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  const qsizetype convert = visited.indexOf(QStringLiteral("exportButton"));
  QVERIFY2(convert >= 0, qPrintable(visited.join(u' ')));
  // value() gives an empty text past the end of the list, so a missing button fails the comparison
  // instead of reading out of range.
  QCOMPARE(visited.value(convert + 1), QStringLiteral("exportAllButton"));
  QCOMPARE(QApplication::focusWidget(), table);
  // Shift+Tab goes back the same way.
  QTest::keyClick(table, Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("exportAllButton"));
}

void DesktopTest::closingReportDismissedAnswersOK_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("closeButton");  // else Escape
  for (int status : {1, 2}) {
    QTest::addRow("status %d, Escape", status) << status << false;
    QTest::addRow("status %d, close button", status) << status << true;
  }
}

// The report offers OK and Open Destination: dismissing it is OK.
void DesktopTest::closingReportDismissedAnswersOK() {
  QFETCH(int, status);
  QFETCH(bool, closeButton);
  OpenedUrls handler;
  // From here on opening a file address calls the handler, so pressing Open Destination would
  // leave an entry in its list.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
  delegate_->exportRun().destinationURL = folder_.path();
  bool stillShown = false;
  QStringList buttons;
  // Queued first, because the report below blocks until it is answered.
  QTimer::singleShot(0, this, [&] {
    // Becomes null if the box is deleted on closing, so it can be asked about afterwards.
    QPointer<QMessageBox> box = WaitForAlert();
    if (box == nullptr) return;
    buttons = ButtonTitles(box);
    if (closeButton) box->close();
    else QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::processEvents();
    stillShown = box != nullptr && box->isVisible();
    // A report that stayed is answered here, so that the call returns and the test can fail below.
    if (stillShown) Press(box, QStringLiteral("OK"));
  });
  delegate_->exportRun().AlertOnSuccessConversion(static_cast<ExportSummary>(status));
  // The handler is a local object, so it is taken off before the checks, any of which may leave
  // the function.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  // Two titles also prove that the timer did see the report; without it the list would be empty.
  QCOMPARE(buttons.size(), 2);
  QVERIFY(!stillShown);
  QVERIFY(handler.urls.isEmpty());
}

void DesktopTest::smallestWindowHoldsTheOptions() {
  QMainWindow* window = delegate_->window();
  // The layout is judged at the minimum size, where room is tightest.
  window->resize(window->minimumSize());
  QTRY_COMPARE(window->size(), QSize(640, 420));
  QTest::qWait(50);
  auto* options = Find<QGroupBox>(*delegate_, "conversionSettingsViewOutlet");
  auto* table = delegate_->imageListTable();
  // Both areas are mapped into the window's coordinates; geometry() would be relative to different
  // parents.
  const QRect tableArea(table->mapTo(window, QPoint(0, 0)), table->size());
  const QRect optionsArea(options->mapTo(window, QPoint(0, 0)), options->size());
  QVERIFY2(!tableArea.intersects(optionsArea), "the options cover the list");
  QVERIFY(tableArea.height() >= 80);
  QVERIFY(window->rect().contains(optionsArea));
  // Every caption and control at least as large as it needs to be shown whole.
  for (QWidget* child : options->findChildren<QWidget*>()) {
    // Hidden controls need no room, and the small buttons inside a line edit are part of that
    // field.
    if (!child->isVisibleTo(window) || qobject_cast<QLineEdit*>(child->parentWidget()) != nullptr) continue;
    if (!qobject_cast<QLabel*>(child) && !qobject_cast<QComboBox*>(child) && !qobject_cast<QAbstractButton*>(child) &&
        !qobject_cast<QLineEdit*>(child) && !qobject_cast<Stepper*>(child)) {
      continue;
    }
    // The line edit inside a combo box is measured with the combo box, which draws the frame and
    // the arrow around it.
    if (qobject_cast<QLineEdit*>(child) && qobject_cast<QComboBox*>(child->parentWidget())) continue;
    // The least size at which the control's own style still shows it whole; below it a caption
    // would be cut off.
    const QSize needed = child->minimumSizeHint();
    QVERIFY2(child->width() >= needed.width() && child->height() >= needed.height(),
             qPrintable(QStringLiteral("%1 is %2x%3, needs %4x%5")
                            .arg(child->objectName())
                            .arg(child->width())
                            .arg(child->height())
                            .arg(needed.width())
                            .arg(needed.height())));
    // A control can be large enough and still stick out of the group box, so its place is checked
    // as well.
    QVERIFY2(options->rect().contains(QRect(child->mapTo(options, QPoint(0, 0)), child->size())),
             qPrintable(child->objectName()));
  }
  // A stepper is its two arrows, not a box for a number beside them.
  auto* stepper = Find<Stepper>(*delegate_, "pageRangeStartStepperOutlet");
  auto* field = Find<QLineEdit>(*delegate_, "pageRangeStartTextFieldOutlet");
  QVERIFY2(stepper->width() <= 24, qPrintable(QString::number(stepper->width())));
  // High enough to click both arrows, and at most 8 pixels higher than the field it belongs to.
  QVERIFY(stepper->height() >= 16 && stepper->height() <= field->height() + 8);
}

void DesktopTest::stepperArrowsStep() {
  SetPages(*delegate_, CodeOf(PageRange::Range), QStringLiteral("3"), QStringLiteral("9"));
  auto* stepper = Find<Stepper>(*delegate_, "pageRangeStartStepperOutlet");
  auto* field = Find<QLineEdit>(*delegate_, "pageRangeStartTextFieldOutlet");
  // Gives the stepper the field's number, so that both count from 3.
  stepper->setValue(3);
  // Two pixels below the top edge is the upper arrow: 3 becomes 4.
  QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 2));
  QCOMPARE(field->text(), QStringLiteral("4"));
  // One click at each end of the lower half, 4 to 3 to 2: the full width has to react, not just
  // the drawn arrow.
  QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(2, stepper->height() - 3));
  QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() - 2, stepper->height() - 3));
  QCOMPARE(field->text(), QStringLiteral("2"));
  QCOMPARE(stepper->value(), 2);
}

// Draws the toolbar's icon under a dark and a light palette and compares its average opaque colour
// with the palette's text colour, normal and disabled.
void DesktopTest::toolbarImagesFollowThePalette() {
  auto* toolbar = Find<QToolBar>(*delegate_, "mainToolbar");
  auto* convert = Find<QAction>(*delegate_, "exportAllToolbarItem");
  // The second palette is derived by Qt from a light button colour, which gives it dark text.
  for (const QPalette& palette : {DarkPalette(), QPalette(QColor(0xf0, 0xf0, 0xf0))}) {
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
    // The icon is asked for again in each round, after the events of the palette change have run,
    // so no older image is judged.
    const QImage image = convert->icon().pixmap(toolbar->iconSize()).toImage();
    const QColor ink = OpaqueInk(image);
    // An icon without a single opaque pixel gives an invalid colour and fails here.
    QVERIFY(ink.isValid());
    QVERIFY2(Near(ink, palette.color(QPalette::Active, QPalette::ButtonText)), qPrintable(ink.name()));
    // Disabled: the palette's disabled text colour.
    const QColor disabled = OpaqueInk(convert->icon().pixmap(toolbar->iconSize(), QIcon::Disabled).toImage());
    QVERIFY2(Near(disabled, palette.color(QPalette::Disabled, QPalette::ButtonText)), qPrintable(disabled.name()));
  }
  // The buttons carry the same images.
  QApplication::setPalette(DarkPalette());
  const QColor onButton = OpaqueInk(Find<QPushButton>(*delegate_, "exportAllButton")->icon().pixmap(24).toImage());
  // 0xee is the button text colour in this file's DarkPalette.
  QVERIFY2(Near(onButton, QColor(0xee, 0xee, 0xee)), qPrintable(onButton.name()));
}

// Qt Test runs the slots in the order of their declaration, so this test is the last one although
// another body follows it. When it ends, the second window is destroyed.
void DesktopTest::rateHiddenWithoutLookupHost() {
  QVERIFY(!Find<QAction>(*delegate_, "ratingToolbarItem")->isVisible());
  AppSettings settings;
  settings.ratingLookupHost = QStringLiteral("127.0.0.1:9");
  // The shared window was made without a host and cannot show the other case, so a second one is
  // made with the host set.
  AppDelegate withHost(settings);
  QVERIFY(withHost.window()->findChild<QAction*>(QStringLiteral("ratingToolbarItem"))->isVisible());
}

// An ellipsis tells the user that a command asks for more before it acts. The menu text carries
// it, the toolbar button does not.
void DesktopTest::commandsThatOpenADialogSayso() {
  for (const char* name : {"addToolbarItem", "exportToolbarItem", "exportAllToolbarItem"}) {
    auto* action = Find<QAction>(*delegate_, name);
    QVERIFY2(action->text().endsWith(QStringLiteral("…")), name);
    // The toolbar shows the plain name.
    auto* button = qobject_cast<QToolButton*>(Find<QToolBar>(*delegate_, "mainToolbar")->widgetForAction(action));
    QVERIFY(button != nullptr);
    // Looks for the single character as well as for three dots, so neither spelling gets through.
    QVERIFY2(!button->text().contains(u'…') && !button->text().contains(QStringLiteral("...")),
             qPrintable(button->text()));
  }
  // The counterpart: these commands must not end in an ellipsis.
  for (const char* name : {"removeToolbarItem", "removeAllToolbarItem", "helpToolbarItem", "selectAllMenuItem"}) {
    QVERIFY2(!Find<QAction>(*delegate_, name)->text().endsWith(QStringLiteral("…")), name);
  }
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
