// The four options of the panel that are kept from one run to the next.
// They are the same stored defaults the preferences window's general tab
// shows: a change in the panel is stored shortly after it is made (and at
// quit), and Apply in the preferences window puts its values into the
// panel, so neither overwrites the other's last choice.
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTimer>

#include <cmath>

#include "window/AppDelegate.h"
#include "window/OptionsPanelController.h"
#include "window/GeneralPreferencesInUse.h"
#include "widgets/NumberFields.h"
#include "desktop/PreferencesFile.h"
#include "ui_ConversionSettingsView.h"

namespace pictavel {
namespace {

// Long enough to take a slider drag or a typed number as one change.
constexpr int kStoreDelayMs = 400;

}  // namespace

void OptionsPanelController::ReadConversionOptionPreferences() {
  // The settings files are named after the application's identifier, a
  // setting of its own; this is the first reading of them at start-up.
  SetBundleIdentifier(owner_.settings().bundleIdentifier);
  // No readable file: the controls keep the values of the layout.
  const std::optional<QVariantMap> stored = ReadPreferencesFile(kGeneralPreferencesFileFormat);
  if (!stored) return;
  ShowStoredConversionOptions(GeneralPreferencesInUse(*stored));
}

void OptionsPanelController::ShowStoredConversionOptions(const QVariantMap& inUse) {
  Ui::ConversionSettingsView& ui = *optionsUi_;
  ui.createSeparateFolderForEachFileButtonOutlet->setChecked(
      inUse.value(QLatin1String(pref::kCreateSeparateFolder)).toBool());
  const int typeIndex = ui.destinationImageTypePopUpOutlet->findData(inUse.value(QLatin1String(pref::kImageType)));
  if (typeIndex >= 0) ui.destinationImageTypePopUpOutlet->setCurrentIndex(typeIndex);
  QSlider* slider = ui.imageCompressionQuaitySliderOutlet;
  slider->setValue(static_cast<int>(
      std::lround(inUse.value(QLatin1String(pref::kJPEGQuality)).toDouble() * slider->maximum())));
  ImageQualitySliderAction();
  ui.imageResolutionPopUpOutlet->setEditText(
      QString::number(inUse.value(QLatin1String(pref::kImageResolutionOption)).toLongLong()));
}

void OptionsPanelController::StoreConversionOptionsSoon() {
  if (storeOptionsTimer_ == nullptr) {
    storeOptionsTimer_ = new QTimer(this);
    storeOptionsTimer_->setSingleShot(true);
    storeOptionsTimer_->setInterval(kStoreDelayMs);
    connect(storeOptionsTimer_, &QTimer::timeout, this, &OptionsPanelController::WriteGeneralPrefOptions);
  }
  storeOptionsTimer_->start();
}

void OptionsPanelController::StorePendingConversionOptions() {
  if (storeOptionsTimer_ != nullptr && storeOptionsTimer_->isActive()) WriteGeneralPrefOptions();
}

void OptionsPanelController::WriteGeneralPrefOptions() {
  if (storeOptionsTimer_ != nullptr) storeOptionsTimer_->stop();
  const Ui::ConversionSettingsView& ui = *optionsUi_;
  QVariantMap options{
      {QLatin1String(pref::kCreateSeparateFolder), ui.createSeparateFolderForEachFileButtonOutlet->isChecked()},
      {QLatin1String(pref::kImageType), SelectedImageType()},
      {QLatin1String(pref::kJPEGQuality), CompressionQualityValue()},
  };
  // A resolution that no conversion could use (empty, not a number, out of
  // range) is not stored: the stored one stays, and the next launch shows
  // it instead of a made-up value.
  const QString resolution = ui.imageResolutionPopUpOutlet->currentText();
  if (IsUsableResolutionText(resolution))
    options.insert(QLatin1String(pref::kImageResolutionOption), static_cast<qlonglong>(WholeNumberValue(resolution)));
  WriteGeneralPreferences(options);
}

}  // namespace pictavel
