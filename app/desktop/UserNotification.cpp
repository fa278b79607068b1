#include "desktop/UserNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QVariantMap>

namespace pictavel {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// Milliseconds the service may take; nobody waits for the answer anyway.
constexpr int kCallTimeout = 2000;
// -1: the service's own display time.
constexpr int kDefaultExpiry = -1;

}  // namespace

void DeliverUserNotification(const QString& title, const QString& text) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kService), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
  notify << QCoreApplication::applicationName() << uint{0} << QString() << title << text << QStringList() << hints
         << kDefaultExpiry;
  bus.asyncCall(notify, kCallTimeout);
}

}  // namespace pictavel
