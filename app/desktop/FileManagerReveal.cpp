/*
 * Sends a request to the desktop's file manager over the session bus and returns at once; an error
 * reply or a time-out arrives later through the event loop and opens a folder with the desktop's
 * own handler instead.
 */
#include "desktop/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace pictavel {
namespace {

constexpr int kFileManagerTimeoutMs = 2000;

void OpenFolder(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

// Calls `method` of the file manager with `target`; opens `fallbackFolder`
// when the call fails or no file manager answers.
void AskFileManager(const QString& method, const QString& target, const QString& fallbackFolder, QObject* context) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    OpenFolder(fallbackFolder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), method);
  // Both methods take a list of URIs and a startup id, so the single path travels as a one-element
  // list.
  call << QStringList{QUrl::fromLocalFile(target).toString()} << QString();
  // The watcher belongs to `context`: if that is destroyed first, the watcher goes with it and no
  // fallback folder opens.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallbackFolder] {
    if (watcher->isError()) OpenFolder(fallbackFolder);
    // Deferred, because the watcher is still emitting its signal here.
    watcher->deleteLater();
  });
}

}  // namespace

void RevealInFileManager(const QString& path, QObject* context) {
  const QFileInfo file(path);
  if (!file.exists()) return;
  // For /data/a.pdf the file is to be selected, with /data as the fallback.
  AskFileManager(QStringLiteral("ShowItems"), file.absoluteFilePath(), file.absolutePath(), context);
}

void OpenFolderInFileManager(const QString& folder, QObject* context) {
  const QFileInfo info(folder);
  if (!info.isDir()) return;
  AskFileManager(QStringLiteral("ShowFolders"), info.absoluteFilePath(), info.absoluteFilePath(), context);
}

}  // namespace pictavel
