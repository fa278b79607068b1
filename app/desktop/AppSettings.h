// Fixed facts of the application that a site may change: its identifier, the
// support page, and where the rating command looks itself up. Read from the
// "Settings" group of "Pictavel.conf" in the user's config folder, with the
// defaults below.
#pragma once

#include <QString>

namespace pictavel {

struct AppSettings {
  QString bundleIdentifier = QStringLiteral("org.pictavel.Pictavel");
  QString supportURL = QStringLiteral("https://pictavel.org/support");
  // No lookup host: the rating command stays inactive until one is set.
  QString ratingLookupHost;
  QString storeLinkScheme = QStringLiteral("appstream");
  QString storeLinkHost;
  // The watch folder: how long a file must stay unchanged before it counts
  // as complete, and whether its password goes to the desktop's keyring
  // (otherwise it is kept until quit).
  int watchSettlingMilliseconds = 1000;
  bool useKeyring = true;

  static AppSettings Load();
};

// Folder of the application's installed data (user manual, ...), or the
// source tree's resources when run from a build folder.
QString ApplicationDataFolder();

}  // namespace pictavel
