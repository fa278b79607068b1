// Helpers of the preferences and watch-folder tests: a window whose
// password stays in memory, the preferences window's controls by name, and
// the two settings files.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>

#include "OptionsTestSupport.h"
#include "desktop/PreferencesFile.h"
#include "ui_PreferencesWindow.h"

namespace pictavel::test {

// No keyring in tests: the password lives in memory, as on a desktop
// without one. A short settling time keeps the watch tests quick.
inline AppSettings TestSettings(int settlingMs = 150) {
  AppSettings settings;
  settings.useKeyring = false;
  settings.watchSettlingMilliseconds = settlingMs;
  return settings;
}

template <typename T>
T* PrefControl(const AppDelegate& delegate, const char* name) {
  return delegate.preferences().preferencesDialog()->findChild<T*>(QLatin1String(name));
}

inline QVariantMap GeneralFile() {
  return ReadPreferencesFile(kGeneralPreferencesFileFormat).value_or(QVariantMap());
}

inline QVariantMap WatchFile() {
  return ReadPreferencesFile(kWatchFolderPreferencesFileFormat).value_or(QVariantMap());
}

// Picks the item tagged `tag` as a user does, so its action runs.
inline void ChooseTag(QComboBox* popup, int tag) {
  const int index = popup->findData(tag);
  popup->setCurrentIndex(index);
  emit popup->activated(index);
}

inline int TagOf(const QComboBox* popup) { return popup->currentData().toInt(); }

inline bool ItemEnabled(const QComboBox* popup, int tag) {
  const QModelIndex index = popup->model()->index(popup->findData(tag), 0);
  return popup->model()->flags(index) & Qt::ItemIsEnabled;
}

}  // namespace pictavel::test
