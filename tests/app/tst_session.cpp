// The program as a desktop session meets it: --help and --version in a
// terminal without a display, the end by signal (logout, hang-up, Ctrl+C)
// that stores the settings like Quit does, and the window's place fitted
// onto the screens there are.
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include "desktop/PreferencesFile.h"
#include "window/WindowPlacement.h"

using namespace pictavel;

namespace {

// The window program with the settings and the session's runtime folder of
// the test, and no display but the offscreen one when `display` is set.
QProcessEnvironment ProgramEnvironment(const QString& config, const QString& runtime, bool display) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QLatin1String(name));
  if (display) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  return environment;
}

}  // namespace

class SessionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The settings files are found as the window program finds them.
    QCoreApplication::setOrganizationName(QStringLiteral("Pictavel"));
    QCoreApplication::setApplicationName(QStringLiteral("Pictavel"));
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  }

  void informationWithoutDisplay_data();
  void informationWithoutDisplay();
  void signalStoresTheSettings_data();
  void signalStoresTheSettings();
  void placementFitsTheScreens_data();
  void placementFitsTheScreens();

 private:
  QTemporaryDir config_;
};

void SessionTest::informationWithoutDisplay_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("begins");
  QTest::newRow("--help") << QStringList{"--help"} << "Usage: pictavel ";
  QTest::newRow("-h after a file") << QStringList{"a.pdf", "-h"} << "Usage: pictavel ";
  QTest::newRow("--version") << QStringList{"--version"} << "pictavel " PICTAVEL_VERSION "\n";
  QTest::newRow("-V") << QStringList{"-V"} << "pictavel " PICTAVEL_VERSION "\n";
}

void SessionTest::informationWithoutDisplay() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, begins);
  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment(config_.path(), QDir::tempPath(), false));
  program.start(QStringLiteral(PICTAVEL_PROGRAM), arguments);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
  QCOMPARE(program.readAllStandardError(), QByteArray());
  const QString printed = QString::fromUtf8(program.readAllStandardOutput());
  QVERIFY2(printed.startsWith(begins), qPrintable(printed));
}

void SessionTest::signalStoresTheSettings_data() {
  QTest::addColumn<int>("signalNumber");
  QTest::addColumn<QRect>("stored");
  QTest::addColumn<bool>("fits");  // the stored window fits the offscreen screen as it is
  QTest::newRow("logout, window kept") << int(SIGTERM) << QRect(40, 30, 700, 500) << true;
  QTest::newRow("hang-up, window off the screen") << int(SIGHUP) << QRect(5000, 4000, 700, 500) << false;
  QTest::newRow("Ctrl+C, window beyond the screen") << int(SIGINT) << QRect(-50, -50, 4000, 3000) << false;
}

// The stored window comes back, fitted to the screen, and the end by signal
// stores it with the settings: the keys only the quit writes appear.
void SessionTest::signalStoresTheSettings() {
  QFETCH(int, signalNumber);
  QFETCH(QRect, stored);
  QFETCH(bool, fits);
  QVariantMap before = WindowPlacementValues({stored, false});
  before.insert(QLatin1String(pref::kAddFromSubfolders), false);
  QVERIFY(WritePreferencesFile(before, QLatin1String(kGeneralPreferencesFileFormat)));

  // A runtime folder of its own: the session lock in it says the program
  // has come far enough.
  QTemporaryDir runtime;
  QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment(config_.path(), runtime.path(), true));
  program.start(QStringLiteral(PICTAVEL_PROGRAM), {});
  QVERIFY(program.waitForStarted());
  // The session lock is taken after the handlers are in place.
  QTRY_VERIFY_WITH_TIMEOUT(!QDir(runtime.path()).isEmpty(QDir::Files | QDir::Hidden | QDir::System), 60000);
  QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);

  const std::optional<QVariantMap> after = ReadPreferencesFile(QLatin1String(kGeneralPreferencesFileFormat));
  QVERIFY(after.has_value());
  QVERIFY(after->contains(QLatin1String(pref::kImageType)));
  QCOMPARE(after->value(QLatin1String(pref::kAddFromSubfolders)), QVariant(false));
  QCOMPARE(after->value(QLatin1String(pref::kKeepFolderStructure)), QVariant(false));
  const std::optional<WindowPlacement> placement = WindowPlacementFrom(*after);
  QVERIFY(placement.has_value());
  QVERIFY(!placement->maximized);
  if (fits) {
    QCOMPARE(placement->frame, stored);
  } else {
    // On the screen, give or take the window's frame, and no larger.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = placement->frame;
    QVERIFY2(screen.adjusted(-8, -8, 8, 8).contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QVERIFY(frame.width() <= std::min(stored.width(), screen.width()));
    QVERIFY(frame.height() <= std::min(stored.height(), screen.height()));
  }
}

void SessionTest::placementFitsTheScreens_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QRect>("expected");
  // Two screens side by side, the right one smaller and lower.
  QTest::newRow("inside the left screen") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
  QTest::newRow("mostly on the right screen") << QRect(1800, 300, 900, 500) << QRect(1920, 300, 900, 500);
  QTest::newRow("taller than the right screen") << QRect(2000, 200, 600, 1200) << QRect(2000, 100, 600, 900);
  QTest::newRow("on a screen that has gone") << QRect(5000, 100, 800, 600) << QRect(1120, 100, 800, 600);
  QTest::newRow("above every screen") << QRect(300, -900, 800, 600) << QRect(300, 0, 800, 600);
}

void SessionTest::placementFitsTheScreens() {
  QFETCH(QRect, frame);
  QFETCH(QRect, expected);
  const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 100, 1280, 900)};
  QCOMPARE(FitOntoScreens(frame, screens), expected);
}

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
