// Pictavel: turns the pages of PDF documents into image files.
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>

#include <optional>

#include "InformationArguments.h"
#include "desktop/QuitOnSignal.h"
#include "desktop/SingleInstance.h"
#include "window/AppDelegate.h"

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = pictavel::AnswerInformationArguments(argc, argv)) return *status;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pictavel"));
  QApplication::setOrganizationName(QStringLiteral("Pictavel"));
  QApplication::setOrganizationDomain(QStringLiteral("pictavel.org"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pictavel"));
  QApplication::setDesktopFileName(QStringLiteral("org.pictavel.Pictavel"));

  // Logout, a closed terminal or Ctrl+C quit like the Quit command, so the
  // settings and the window's place are stored.
  pictavel::QuitOnSignal quitOnSignal;

  QStringList files;
  const QStringList arguments = QApplication::arguments();
  bool onlyFiles = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (!onlyFiles && arguments[i] == QLatin1String("--")) {
      onlyFiles = true;
      continue;
    }
    if (!onlyFiles && arguments[i].startsWith(u'-')) continue;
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
