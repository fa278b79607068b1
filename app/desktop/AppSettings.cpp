/*
 * Loads the site's settings from an ini file over built-in defaults, and finds the folder of
 * installed data relative to the executable.
 */
#include "desktop/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace pictavel {

AppSettings AppSettings::Load() {
  AppSettings settings;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QSettings file(QDir(folder).filePath(QStringLiteral("Pictavel.conf")), QSettings::IniFormat);
  file.beginGroup(QStringLiteral("Settings"));
  // The field's current value is passed as the fallback, so a missing key leaves the default in
  // place.
  auto read = [&file](const char* key, QString& value) { value = file.value(QLatin1String(key), value).toString(); };
  read("BundleIdentifier", settings.bundleIdentifier);
  read("SupportURL", settings.supportURL);
  read("RatingLookupHost", settings.ratingLookupHost);
  read("StoreLinkScheme", settings.storeLinkScheme);
  read("StoreLinkHost", settings.storeLinkHost);
  const int settling = file.value(QStringLiteral("WatchSettlingMilliseconds"), settings.watchSettlingMilliseconds).toInt();
  // A number outside the range is ignored rather than clamped: 700000 leaves the default of 1000.
  if (settling >= 0 && settling <= 600000) settings.watchSettlingMilliseconds = settling;
  settings.useKeyring = file.value(QStringLiteral("UseKeyring"), settings.useKeyring).toBool();
  return settings;
}

QString ApplicationDataFolder() {
  const QDir executableFolder(QCoreApplication::applicationDirPath());
  const QString installed = executableFolder.filePath(QStringLiteral("../share/pictavel"));
  // An executable in /usr/bin yields /usr/share/pictavel once the ".." is resolved; the
  // compiled-in folder serves only when no such folder exists.
  if (QFileInfo(installed).isDir()) return QDir::cleanPath(installed);
#ifdef PICTAVEL_RESOURCES_DIR
  return QStringLiteral(PICTAVEL_RESOURCES_DIR);
#else
  return installed;
#endif
}

}  // namespace pictavel
