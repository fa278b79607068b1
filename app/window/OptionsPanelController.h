// The conversion options panel of the main window: the image type and its
// dependent controls, resolution, quality, separate folders and the page
// range; the checks before an export; and the panel's values kept in the
// general settings file.
#pragma once

#include <QObject>
#include <QVariantMap>

#include <memory>

class QLineEdit;
class QTimer;
class QWidget;

namespace Ui {
class ConversionSettingsView;
}  // namespace Ui

namespace pictavel {

class AppDelegate;
class Stepper;

class OptionsPanelController : public QObject {
  Q_OBJECT

 public:
  explicit OptionsPanelController(AppDelegate& owner);
  ~OptionsPanelController() override;

  Ui::ConversionSettingsView& ui() const { return *optionsUi_; }

  // Puts the option controls into the conversion-settings group and gives
  // them their start state.
  void ArrangeOptionControls();
  void SetImageTypeSecondaryOption();
  void ImageQualitySliderAction();
  void SetPageTypeOption();
  void StepperControlDidChange(Stepper* sender);
  // A page field's text was changed by the user (already cleaned).
  void controlTextDidChange(QLineEdit* field);
  // The page-range check, then the resolution check of `resolutionControl`;
  // each shows its own message and answers false when the options are wrong.
  bool ISExportOptionValid();
  // Its messages go on `sheetWindow`, the main window when none.
  bool CheckConvertOptionsAreValid(QWidget* resolutionControl, QWidget* sheetWindow = nullptr);
  // Both checks for an export from the panel.
  bool ExportOptionsAreValid();
  // Tag of the selected image type item (0 when none) and the quality
  // slider's value from 0 to 1.
  int SelectedImageType() const;
  double CompressionQualityValue() const;

  // --- Stored options (StoredConversionOptions.cpp)
  void ReadConversionOptionPreferences();
  void WriteGeneralPrefOptions();
  // Puts the four options, in the form GeneralPreferencesInUse gives, into
  // the panel.
  void ShowStoredConversionOptions(const QVariantMap& inUse);
  // A user's change of the panel is stored shortly after; the second stores
  // one still waiting at once.
  void StoreConversionOptionsSoon();
  void StorePendingConversionOptions();

 private:
  AppDelegate& owner_;
  std::unique_ptr<Ui::ConversionSettingsView> optionsUi_;
  QTimer* storeOptionsTimer_ = nullptr;
};

}  // namespace pictavel
