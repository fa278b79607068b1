#include "desktop/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace pictavel {
namespace {

constexpr int kShowItemsTimeoutMs = 2000;

void OpenContainingFolder(const QFileInfo& file) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

}  // namespace

void RevealInFileManager(const QString& path, QObject* context) {
  const QFileInfo file(path);
  if (!file.exists()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    OpenContainingFolder(file);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, file] {
    if (watcher->isError()) OpenContainingFolder(file);
    watcher->deleteLater();
  });
}

}  // namespace pictavel
