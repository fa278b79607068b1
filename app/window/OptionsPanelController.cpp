// The conversion options panel: which controls each image type and page
// mode enables, the page fields kept in step with their steppers, and the
// checks of the page range and the resolution before an export.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>

#include <algorithm>
#include <array>

#include "window/AppDelegate.h"
#include "window/OptionsPanelController.h"
#include "widgets/CustomAlert.h"
#include "window/ImageTypeRules.h"
#include "window/ImageTypeTitle.h"
#include "widgets/NumberFields.h"
#include "widgets/Stepper.h"
#include "ui_ConversionSettingsView.h"
#include "ui_MainWindow.h"

namespace pictavel {
namespace {

// Page modes, the tags of the page-mode items in list order.
constexpr std::array<int, 3> kPageModeTags{CodeOf(PageRange::All), CodeOf(PageRange::OnePage),
                                           CodeOf(PageRange::Range)};

// A typed page number this large is not taken: the field returns to its
// stepper's value.
constexpr qint64 kPageNumberLimit = 100000;

// Resolutions above this ask first; above kHighestResolution are refused.
constexpr qint64 kHighestQuietResolution = 800;

int SelectedTag(const QComboBox* popup) {
  const QVariant tag = popup->currentData();
  return tag.isValid() ? tag.toInt() : 0;
}

qint64 FieldValue(const QLineEdit* field) { return WholeNumberValue(field->text()); }

void SetFieldValue(QLineEdit* field, qint64 value) { field->setText(QString::number(value)); }

QString ControlText(const QWidget* control) {
  if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
  if (const auto* field = qobject_cast<const QLineEdit*>(control)) return field->text();
  return {};
}

void BringToFrontAndFocus(QMainWindow* window, QWidget* control) {
  window->raise();
  window->activateWindow();
  control->setFocus(Qt::OtherFocusReason);
}

}  // namespace

OptionsPanelController::OptionsPanelController(AppDelegate& owner) : owner_(owner) {}

OptionsPanelController::~OptionsPanelController() = default;

void OptionsPanelController::ArrangeOptionControls() {
  optionsUi_ = std::make_unique<Ui::ConversionSettingsView>();
  auto* panel = new QWidget(owner_.mainWindowUi()->conversionSettingsViewOutlet);
  optionsUi_->setupUi(panel);
  owner_.mainWindowUi()->conversionSettingsViewOutlet->layout()->addWidget(panel);
  Ui::ConversionSettingsView& ui = *optionsUi_;

  for (const ImageFormat* format : OfferedImageFormats()) {
    ui.destinationImageTypePopUpOutlet->addItem(ImageTypeTitle(*format), CodeOf(format->type));
  }
  for (int i = 0; i < ui.pageRangeTypePopUpButtonOutlet->count(); ++i) {
    ui.pageRangeTypePopUpButtonOutlet->setItemData(i, kPageModeTags.at(i));
  }

  // The page fields start from their steppers; the page controls start in
  // the all-pages state.
  for (Stepper* stepper : {ui.pageRangeStartStepperOutlet, ui.pageRangeEndStepperOutlet}) {
    stepper->setRange(1, kPageNumberLimit - 1);
    stepper->setValue(1);
  }
  SetFieldValue(ui.pageRangeStartTextFieldOutlet, ui.pageRangeStartStepperOutlet->value());
  SetFieldValue(ui.pageRangeEndTextFieldOutlet, ui.pageRangeEndStepperOutlet->value());
  SetPageTypeOption();
  ImageQualitySliderAction();

  connect(ui.destinationImageTypePopUpOutlet, &QComboBox::currentIndexChanged, this,
          &OptionsPanelController::SetImageTypeSecondaryOption);
  connect(ui.imageCompressionQuaitySliderOutlet, &QSlider::valueChanged, this, &OptionsPanelController::ImageQualitySliderAction);
  connect(ui.pageRangeTypePopUpButtonOutlet, &QComboBox::currentIndexChanged, this, &OptionsPanelController::SetPageTypeOption);
  for (Stepper* stepper : {ui.pageRangeStartStepperOutlet, ui.pageRangeEndStepperOutlet}) {
    connect(stepper, &Stepper::stepped, this, [this, stepper] { StepperControlDidChange(stepper); });
  }
  for (QLineEdit* field : {static_cast<QLineEdit*>(ui.pageRangeStartTextFieldOutlet),
                           static_cast<QLineEdit*>(ui.pageRangeEndTextFieldOutlet)}) {
    connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
  }

  // The four stored options follow the user's changes (signals of user
  // actions only: restoring them stores nothing).
  connect(ui.destinationImageTypePopUpOutlet, &QComboBox::activated, this, &OptionsPanelController::StoreConversionOptionsSoon);
  connect(ui.imageResolutionPopUpOutlet, &QComboBox::activated, this, &OptionsPanelController::StoreConversionOptionsSoon);
  connect(ui.imageResolutionPopUpOutlet->lineEdit(), &QLineEdit::textEdited, this,
          &OptionsPanelController::StoreConversionOptionsSoon);
  connect(ui.imageCompressionQuaitySliderOutlet, &QSlider::actionTriggered, this,
          &OptionsPanelController::StoreConversionOptionsSoon);
  connect(ui.createSeparateFolderForEachFileButtonOutlet, &QCheckBox::clicked, this,
          &OptionsPanelController::StoreConversionOptionsSoon);
}

int OptionsPanelController::SelectedImageType() const { return SelectedTag(optionsUi_->destinationImageTypePopUpOutlet); }

double OptionsPanelController::CompressionQualityValue() const {
  const QSlider* slider = optionsUi_->imageCompressionQuaitySliderOutlet;
  return static_cast<double>(slider->value()) / slider->maximum();
}

void OptionsPanelController::SetImageTypeSecondaryOption() {
  Ui::ConversionSettingsView& ui = *optionsUi_;
  const ImageType type = ImageTypeOfCode(SelectedImageType());
  // A disabled caption is drawn in the disabled text colour by itself.
  const bool resolution = TypeEnablesResolutionControl(type);
  for (QWidget* control : {static_cast<QWidget*>(ui.imageResolutionPopUpOutlet),
                           static_cast<QWidget*>(ui.resolutionStaticText),
                           static_cast<QWidget*>(ui.resolutionDpiStaticText)}) {
    control->setEnabled(resolution);
  }
  const bool quality = TypeUsesQuality(type);
  for (QWidget* control : {static_cast<QWidget*>(ui.imageCompressionQuaitySliderOutlet),
                           static_cast<QWidget*>(ui.imageCompressionQuaityLabelOutlet),
                           static_cast<QWidget*>(ui.imageCompressionLeastQuaityEditFieldOutlet),
                           static_cast<QWidget*>(ui.imageCompressionMediumQuaityEditFieldOutlet),
                           static_cast<QWidget*>(ui.imageCompressionLosseessQuaityEditFieldOutlet)}) {
    control->setEnabled(quality);
  }
}

void OptionsPanelController::ImageQualitySliderAction() {
  // Truncated, from the double product: 0.29 shows 28.
  const int percent = static_cast<int>(CompressionQualityValue() * 100.0);
  //% "Quality (%1%):"
  optionsUi_->imageCompressionQuaityLabelOutlet->setText(qtTrId("JPEG Quality (%d%%):").arg(percent));
}

void OptionsPanelController::SetPageTypeOption() {
  Ui::ConversionSettingsView& ui = *optionsUi_;
  const int mode = SelectedTag(ui.pageRangeTypePopUpButtonOutlet);
  if (std::find(kPageModeTags.begin(), kPageModeTags.end(), mode) == kPageModeTags.end()) return;
  const bool first = mode != CodeOf(PageRange::All);
  const bool last = mode == CodeOf(PageRange::Range);
  ui.pageRangeStartTextFieldOutlet->setEnabled(first);
  ui.pageRangeStartStepperOutlet->setEnabled(first);
  ui.pageFromStaticTextOutlet->setEnabled(first);
  ui.pageToStaticTextOutlet->setEnabled(last);
  ui.pageRangeEndTextFieldOutlet->setEnabled(last);
  ui.pageRangeEndStepperOutlet->setEnabled(last);
  if (first) ui.pageRangeStartTextFieldOutlet->setFocus(Qt::OtherFocusReason);
}

void OptionsPanelController::StepperControlDidChange(Stepper* sender) {
  Ui::ConversionSettingsView& ui = *optionsUi_;
  const int value = sender->value();
  if (sender == ui.pageRangeStartStepperOutlet) {
    SetFieldValue(ui.pageRangeStartTextFieldOutlet, value);
    if (FieldValue(ui.pageRangeEndTextFieldOutlet) < value) {
      SetFieldValue(ui.pageRangeEndTextFieldOutlet, value);
      ui.pageRangeEndStepperOutlet->setValue(value);
    }
  } else if (sender == ui.pageRangeEndStepperOutlet) {
    SetFieldValue(ui.pageRangeEndTextFieldOutlet, value);
    if (FieldValue(ui.pageRangeStartTextFieldOutlet) > value) {
      SetFieldValue(ui.pageRangeStartTextFieldOutlet, value);
      ui.pageRangeStartStepperOutlet->setValue(value);
    }
  }
}

void OptionsPanelController::controlTextDidChange(QLineEdit* field) {
  Ui::ConversionSettingsView& ui = *optionsUi_;
  const bool isFirst = field == ui.pageRangeStartTextFieldOutlet;
  if (!isFirst && field != ui.pageRangeEndTextFieldOutlet) return;
  if (field->text().isEmpty()) return;
  Stepper* stepper = isFirst ? ui.pageRangeStartStepperOutlet : ui.pageRangeEndStepperOutlet;
  const qint64 value = FieldValue(field);
  if (value >= kPageNumberLimit) {
    SetFieldValue(field, stepper->value());
    return;
  }
  stepper->setValue(static_cast<int>(value));
  // Only the first page pushes the last one along while typing; a first page
  // beyond the last is caught by the check before an export.
  if (isFirst && FieldValue(ui.pageRangeEndTextFieldOutlet) < value) {
    SetFieldValue(ui.pageRangeEndTextFieldOutlet, value);
    ui.pageRangeEndStepperOutlet->setValue(static_cast<int>(value));
  }
}

bool OptionsPanelController::ISExportOptionValid() {
  Ui::ConversionSettingsView& ui = *optionsUi_;
  if (SelectedTag(ui.pageRangeTypePopUpButtonOutlet) != CodeOf(PageRange::Range)) return true;
  const qint64 first = FieldValue(ui.pageRangeStartTextFieldOutlet);
  const qint64 last = FieldValue(ui.pageRangeEndTextFieldOutlet);
  if (first >= 1 && last >= 1 && first <= last) return true;
  //% "The page range is not valid."
  RunCustomAlertSheet(qtTrId("WrongPageRangeWarningTitle"),
                      //% "The first and the last page must be 1 or more, and the first page must not come after the last."
                      qtTrId("WrongPageRangeWarningMsg"),
                      //% "OK"
                      qtTrId("OkButtonString"), std::nullopt, std::nullopt, owner_.window());
  BringToFrontAndFocus(owner_.window(), first < 1 ? static_cast<QWidget*>(ui.pageRangeStartTextFieldOutlet)
                                                : static_cast<QWidget*>(ui.pageRangeEndTextFieldOutlet));
  return false;
}

bool OptionsPanelController::ExportOptionsAreValid() {
  return ISExportOptionValid() && CheckConvertOptionsAreValid(optionsUi_->imageResolutionPopUpOutlet);
}

bool OptionsPanelController::CheckConvertOptionsAreValid(QWidget* resolutionControl, QWidget* sheetWindow) {
  QWidget* alertWindow = sheetWindow != nullptr ? sheetWindow : owner_.window();
  // A control the chosen type does not use holds up nothing.
  if (resolutionControl == nullptr || !resolutionControl->isEnabled()) return true;
  const QString text = ControlText(resolutionControl);
  const qint64 value = WholeNumberValue(text);
  if (value >= 1 && value <= kHighestQuietResolution) return true;
  if (value > kHighestQuietResolution && value <= kHighestResolution) {
    //% "A resolution of %1 dpi is very high."
    const int answer = RunCustomAlertSheet(qtTrId("HighValueTitle").arg(value),
                                           //% "Images this large take long to make and need much memory and disk space. Convert anyway?"
                                           qtTrId("HighValueMsg"),
                                           //% "Convert"
                                           qtTrId("YesButtonTitle"),
                                           //% "Cancel"
                                           qtTrId("CancelTitle"), std::nullopt, alertWindow);
    // Only the default button goes on: an alert dismissed because the
    // application quits must not start an export.
    if (answer == CustomAlert::kDefaultCode) return true;
    if (sheetWindow == nullptr) BringToFrontAndFocus(owner_.window(), resolutionControl);
    return false;
  }
  //% "“%1” is not a resolution that can be used."
  RunCustomAlertSheet(qtTrId("InvalidValueTitle").arg(text),
                      //% "Enter a resolution from 1 to 4608 dots per inch."
                      qtTrId("InvalidValueMsg"), qtTrId("OkButtonString"), std::nullopt, std::nullopt,
                      alertWindow);
  if (sheetWindow == nullptr) BringToFrontAndFocus(owner_.window(), resolutionControl);
  return false;
}

}  // namespace pictavel
