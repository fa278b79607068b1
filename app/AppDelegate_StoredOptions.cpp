// The four options of the panel that are kept from one run to the next:
// restored at launch, saved at quit.
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

#include <cmath>

#include "AppDelegate.h"
#include "NumberFields.h"
#include "PreferencesFile.h"
#include "ui_ConversionSettingsView.h"

namespace pictavel {

void AppDelegate::ReadConversionOptionPreferences() {
  // The settings files are named after the application's identifier, a
  // setting of its own; this is the first reading of them at start-up.
  SetBundleIdentifier(settings_.bundleIdentifier);
  // No readable file: the controls keep the values of the layout.
  const std::optional<StoredConversionOptions> stored = ReadStoredConversionOptions();
  if (!stored) return;
  Ui::ConversionSettingsView& ui = *optionsUi_;
  ui.createSeparateFolderForEachFileButtonOutlet->setChecked(stored->createSeparateFolder);

  // A type this window does not offer (the multi-page TIFF of the settings
  // window, or a code without a writer) selects the default type rather
  // than leaving the list without a selection.
  int typeIndex = ui.destinationImageTypePopUpOutlet->findData(stored->imageType);
  if (typeIndex < 0) typeIndex = ui.destinationImageTypePopUpOutlet->findData(int{kImageTypeJPEG});
  ui.destinationImageTypePopUpOutlet->setCurrentIndex(typeIndex);

  QSlider* slider = ui.imageCompressionQuaitySliderOutlet;
  slider->setValue(static_cast<int>(std::lround(stored->jpegQuality * slider->maximum())));
  ImageQualitySliderAction();

  if (stored->imageResolution) {
    ui.imageResolutionPopUpOutlet->setEditText(QString::number(*stored->imageResolution));
  } else {
    ui.imageResolutionPopUpOutlet->setCurrentIndex(3);
  }
}

void AppDelegate::WriteGeneralPrefOptions() {
  const Ui::ConversionSettingsView& ui = *optionsUi_;
  StoredConversionOptions options;
  options.createSeparateFolder = ui.createSeparateFolderForEachFileButtonOutlet->isChecked();
  options.imageType = SelectedImageType();
  options.jpegQuality = CompressionQualityValue();
  // As typed, unchecked: a text that is no number is kept as 0.
  options.imageResolution = WholeNumberValue(ui.imageResolutionPopUpOutlet->currentText());
  WriteStoredConversionOptions(options);
}

}  // namespace pictavel
