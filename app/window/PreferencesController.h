// The preferences window: a window-modal dialog on the main window whose
// tool bar switches between the general tab (the stored conversion
// settings, with Apply, Reset and Done) and the watch-folder tab, whose
// controls the watch-folder controller runs.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "pictavel/ImageConversion.h"

class QDialog;
class QToolBar;

namespace Ui {
class PreferencesWindow;
}  // namespace Ui

namespace pictavel {

class AppDelegate;
class PasswordKeyring;

class PreferencesController : public QObject {
  Q_OBJECT

 public:
  explicit PreferencesController(AppDelegate& owner);
  ~PreferencesController() override;

  // Builds the window from the main window's options panel (its type menu)
  // and connects it; the watch-folder tab is wired by its controller.
  void BuildPreferencesWindow();

  QDialog* preferencesDialog() const { return preferencesDialog_; }
  Ui::PreferencesWindow* preferencesUi() const { return prefUi_.get(); }
  // Fill the general tab from the file and show the window; the last two
  // also choose the tab.
  void Preferences();
  void OpenGeneralPreferencesSettings();
  void OpenWatchFolderPreferences();
  void GeneralOptionsPreferences();
  void WatchFolderPreferences();
  // The next tab, or the previous one.
  void SwitchPreferencesTab(bool forward);
  void SetPreferenceValue(const QVariantMap& values);
  // The general tab's eleven values, the password included.
  void GetPreferenceValue(QVariantMap* values);
  // `userAction` true for a change by the user, which enables Apply.
  void SetPreferencesImageTypeSecondaryOption(bool userAction);
  void ConvertOrExtractPreferencesOptionChange(bool userAction);
  void PrefImageQualitySliderAction(bool userAction);
  void changePrefImageResizeTypePopupAction();
  // Text of a size in unit `type`; empty for a code that is no unit.
  static QString GetStringValueFromNumberForType(int type, double value);
  void ChangeInPreferencesControl();
  void ApplyPreferences();
  void ResetDefaultPreferences();
  void DoneButtonAction();
  PasswordKeyring& passwordKeyring();
  // The general tab's values, from the file or, when none was stored and
  // the tab was never filled, the built-in ones.
  QVariantMap SettingsForWatching();
  int currentPrefSizeFormatType = CodeOf(SizeUnit::Points);

 private:
  void ConnectPreferencesControls();
  void ShowPreferences(std::optional<bool> generalTab);
  void UpdateKeyringNote();

  AppDelegate& owner_;
  QDialog* preferencesDialog_ = nullptr;
  std::unique_ptr<Ui::PreferencesWindow> prefUi_;
  bool preferencesTabFilled_ = false;
  QToolBar* prefToolbar_ = nullptr;
  std::unique_ptr<PasswordKeyring> keyring_;
};

}  // namespace pictavel
