// Pictavel: turns the pages of PDF documents into image files.
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>

#include <cstdio>
#include <cstring>
#include <optional>

#include "window/AppDelegate.h"
#include "desktop/SingleInstance.h"

namespace {

constexpr char kHelp[] =
    "Usage: pictavel [FILE...]\n"
    "Opens the Pictavel window with the PDF documents FILE... in its list, to turn\n"
    "their pages into image files. When Pictavel runs already in this session, the\n"
    "files go into its window instead.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME or -style NAME, are taken too.\n"
    "pictavel-convert does the same from the command line: pictavel-convert --help.\n";

// Asked for help or the version, the program answers before Qt starts, so it
// needs no display. "--" ends the options: what follows it is a file.
std::optional<int> AnswerWithoutWindow(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--") == 0) break;
    if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argument, "-V") == 0 || std::strcmp(argument, "--version") == 0) {
      std::printf("pictavel %s\n", PICTAVEL_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = AnswerWithoutWindow(argc, argv)) return *status;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pictavel"));
  QApplication::setOrganizationName(QStringLiteral("Pictavel"));
  QApplication::setOrganizationDomain(QStringLiteral("pictavel.org"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pictavel"));
  QApplication::setDesktopFileName(QStringLiteral("org.pictavel.Pictavel"));

  QStringList files;
  const QStringList arguments = QApplication::arguments();
  bool options = true;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (options && arguments[i] == QLatin1String("--")) {
      options = false;
      continue;
    }
    if (options && arguments[i].startsWith(u'-')) continue;
    files << QFileInfo(arguments[i]).absoluteFilePath();
  }

  // A program already running takes the files into its own window; one
  // that is quitting is waited for instead.
  pictavel::SingleInstance instance(pictavel::SingleInstance::DefaultServerName());
  const pictavel::SingleInstance::Start start = instance.HandOverOrListen(files);
  if (start == pictavel::SingleInstance::Start::HandedOver) return 0;
  if (start == pictavel::SingleInstance::Start::Alone && !pictavel::SingleInstance::DefaultServerName().isEmpty())
    qWarning("pictavel: this session's running Pictavel could not be reached; this one runs on its own");

  // Declared after the instance, so it goes first: the instance keeps the
  // session, taking no files, until the window and its watch have ended.
  pictavel::AppDelegate delegate;
  QMainWindow* window = delegate.window();
  QObject::connect(&instance, &pictavel::SingleInstance::filesReceived, &delegate,
                   [&delegate, window](const QStringList& paths) {
                     delegate.OpenFiles(paths);
                     window->showNormal();
                     window->raise();
                     window->activateWindow();
                   });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &pictavel::SingleInstance::StopTakingFiles);
  window->show();
  delegate.OpenFiles(files);
  return app.exec();
}
