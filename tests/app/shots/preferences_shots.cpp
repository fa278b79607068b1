// Screenshots of the preferences window's two tabs on a real X display,
// light and dark, and a check that the watch folder started from the tab
// converts a file dropped into the watched folder. Run by
// scripts/preferences-shots.sh under a virtual display, not by ctest.
//
//   preferences_shots SHOTS_DIR light|dark
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "app/shots/DarkPalette.h"
#include "support/PdfWriter.h"
#include "window/AppDelegate.h"
#include "window/PreferencesController.h"
#include "window/WatchFolderController.h"
#include "desktop/PreferencesFile.h"
#include "ui_PreferencesWindow.h"

using namespace pictavel;

namespace {

// Waits 600 ms so that the window is painted, then has the `import` program save the whole root
// window. A program that cannot be started, crashes or exits with another status than 0 gives
// false.
bool Shoot(const QString& file) {
  QTest::qWait(600);
  return QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}) == 0;
}

// True only when every byte was accepted. The file is closed on return, so the caller may rename
// it at once.
bool WriteOnePagePdf(const QString& path) {
  const QByteArray pdf = QByteArray::fromStdString(fixtures::EmptyPagePdf("0 0 200 100"));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pictavel"));
  QApplication::setOrganizationName(QStringLiteral("Pictavel"));
  if (argc < 3) {
    std::fprintf(stderr, "usage: preferences_shots SHOTS_DIR light|dark\n");
    return 2;
  }
  const QString shots = QString::fromLocal8Bit(argv[1]);
  const bool dark = QString::fromLocal8Bit(argv[2]) == QLatin1String("dark");
  if (dark) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(shots::DarkPalette());
  }
  QTemporaryDir work;
  // Set before the preferences are written and the window is made, so that both work in the
  // temporary folder and not in the user's settings.
  qputenv("XDG_CONFIG_HOME", QDir(work.path()).filePath(QStringLiteral("config")).toLocal8Bit());
  const QString source = QDir(work.path()).filePath(QStringLiteral("Inbox"));
  const QString images = QDir(work.path()).filePath(QStringLiteral("Converted"));
  QDir().mkpath(source);
  QDir().mkpath(images);
  // Written before the delegate exists, because the window reads its settings when it starts.
  WritePreferencesFile({{pref::kImageType, 7}, {pref::kImageResolutionOption, 150}, {pref::kWidth, QStringLiteral("800")},
                        {pref::kInputType, 2}},
                       kGeneralPreferencesFileFormat);

  AppSettings settings;
  settings.useKeyring = false;
  AppDelegate delegate(settings);
  delegate.window()->show();
  QTest::qWait(300);
  const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");

  delegate.preferences().OpenGeneralPreferencesSettings();
  bool ok = Shoot(QDir(shots).filePath(QStringLiteral("preferences-general-%1.png").arg(mode)));

  Ui::PreferencesWindow* ui = delegate.preferences().preferencesUi();
  delegate.preferences().WatchFolderPreferences();
  delegate.watchFolder().SetWatchFolderURL(DropBoxRole::Source, source);
  delegate.watchFolder().SetWatchFolderURL(DropBoxRole::Destination, images);
  // The screenshot stands left of `&& ok`, so it is taken even when an earlier one failed, and the
  // failure is still kept.
  ok = Shoot(QDir(shots).filePath(QStringLiteral("preferences-watch-%1.png").arg(mode))) && ok;

  // Start from the tab, then a document arrives.
  ui->watchButtonOutlet->click();
  // The document is written under a hidden name and then renamed, so it turns up as report.pdf
  // with all its bytes in place.
  WriteOnePagePdf(QDir(source).filePath(QStringLiteral(".copying")));
  QFile::rename(QDir(source).filePath(QStringLiteral(".copying")), QDir(source).filePath(QStringLiteral("report.pdf")));
  const QString image = QDir(images).filePath(QStringLiteral("report/report.png"));
  // Looks up to 100 times, 100 ms apart, so about ten seconds at most, and stops as soon as the
  // image exists.
  for (int i = 0; i < 100 && !QFile::exists(image); ++i) QTest::qWait(100);
  // Counts as converted only when the image is in its own subfolder and the PDF itself has arrived
  // in the destination too.
  const bool converted = QFile::exists(image) && QFile::exists(QDir(images).filePath(QStringLiteral("report.pdf")));
  ok = Shoot(QDir(shots).filePath(QStringLiteral("preferences-watching-%1.png").arg(mode))) && ok;
  std::printf("%s - the watch started from the tab converted a dropped file (%s)\n", converted ? "ok  " : "FAIL",
              qPrintable(mode));
  // Status 0 needs all three screenshots and the conversion; wrong usage has already returned 2.
  return ok && converted ? 0 : 1;
}
