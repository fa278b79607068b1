// Pictavel: turns the pages of PDF documents into image files.
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>

#include "AppDelegate.h"
#include "SingleInstance.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pictavel"));
  QApplication::setOrganizationName(QStringLiteral("Pictavel"));
  QApplication::setOrganizationDomain(QStringLiteral("pictavel.org"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pictavel"));
  QApplication::setDesktopFileName(QStringLiteral("org.pictavel.Pictavel"));

  QStringList files;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].startsWith(u'-')) continue;
    files << QFileInfo(arguments[i]).absoluteFilePath();
  }

  // A program already running takes the files into its own window.
  pictavel::SingleInstance instance(pictavel::SingleInstance::DefaultServerName());
  if (instance.SendToRunningInstance(files)) return 0;

  pictavel::AppDelegate delegate;
  QMainWindow* window = delegate.window();
  QObject::connect(&instance, &pictavel::SingleInstance::filesReceived, &delegate,
                   [&delegate, window](const QStringList& paths) {
                     delegate.OpenFiles(paths);
                     window->showNormal();
                     window->raise();
                     window->activateWindow();
                   });
  instance.Listen();
  window->show();
  delegate.OpenFiles(files);
  return app.exec();
}
