/*
 * Shows desktop notifications over the session bus and opens a folder when the user clicks one
 * that has a folder. Deliver sends the request without blocking and, once the reply brings the
 * notification's id, files the folder under it in folders_. The service's signals come back with
 * that id: ActionInvoked looks the folder up, and NotificationClosed drops it.
 */
#include "desktop/UserNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

#include "desktop/FileManagerReveal.h"

namespace pictavel {
namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// The action servers invoke when the notification itself is clicked.
constexpr char kDefaultAction[] = "default";
// Milliseconds the service may take; nobody waits for the answer anyway.
constexpr int kCallTimeout = 2000;
// -1: the service's own display time.
constexpr int kDefaultExpiry = -1;

}  // namespace

UserNotification::UserNotification(QObject* parent) : QObject(parent) {}

void UserNotification::ListenForActions() {
  if (listening_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QLatin1String(kService);
  const QString path = QLatin1String(kPath);
  // SLOT looks the methods up by text at run time, so their names and parameter types must match
  // these strings. The flag becomes true only when both connections succeed; otherwise the next
  // delivery with a folder tries again.
  listening_ = bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                           SLOT(ActionInvoked(uint, QString))) &&
               bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                           SLOT(NotificationClosed(uint, uint)));
}

void UserNotification::Deliver(const QString& title, const QString& text, const std::optional<QString>& folder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the notification is dropped silently.
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kService), QStringLiteral("Notify"));
  QVariantMap hints;
  if (!QGuiApplication::desktopFileName().isEmpty())
    hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
  hints.insert(QStringLiteral("image-path"), QLatin1String(kNotificationIconName));
  // Holds pairs of key and label, and stays empty without a folder, so no button is offered.
  QStringList actions;
  if (folder) {
    ListenForActions();
    //% "Open Folder"
    actions << QLatin1String(kDefaultAction) << qtTrId("NotificationOpenFolderAction")
            << QLatin1String(kOpenFolderAction) << qtTrId("NotificationOpenFolderAction");
  }
  // The order and the exact types form the signature of Notify; the uint 0 asks for a new
  // notification instead of replacing one.
  notify << QCoreApplication::applicationName() << uint{0} << QLatin1String(kNotificationIconName) << title << text
         << actions << hints << kDefaultExpiry;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify, kCallTimeout), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
    // A failed call leaves folders_ untouched. If id 7 comes back for a notification without a
    // folder, the old entry for 7 is erased, so a click cannot open the earlier folder.
    const QDBusPendingReply<uint> reply = *watcher;
    // A service may give an id again once its notification has gone.
    if (!reply.isError() && folder) folders_[reply.value()] = *folder;
    else if (!reply.isError()) folders_.erase(reply.value());
    watcher->deleteLater();
  });
}

void UserNotification::ActionInvoked(uint id, const QString& actionKey) {
  const auto shown = folders_.find(id);
  // The signals also report notifications of other programs, whose ids are not found here and are
  // ignored.
  if (shown == folders_.end()) return;
  if (actionKey == QLatin1String(kOpenFolderAction) || actionKey == QLatin1String(kDefaultAction))
    OpenFolderInFileManager(shown->second, this);
}

void UserNotification::NotificationClosed(uint id, uint /*reason*/) { folders_.erase(id); }

}  // namespace pictavel
