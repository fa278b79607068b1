// The preferences window: a window-modal dialog on the main window whose
// tool bar switches between the general tab (the stored conversion
// settings, with Apply, Reset and Done) and the watch-folder tab.
#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBar>

#include <cmath>
#include <functional>

#include "window/AppDelegate.h"
#include "window/OptionsPanelController.h"
#include "window/PreferencesController.h"
#include "window/WatchFolderController.h"
#include "widgets/CustomAlert.h"
#include "window/GeneralPreferencesInUse.h"
#include "window/ImageTypeRules.h"
#include "window/ImageTypeTitle.h"
#include "widgets/NumberFields.h"
#include "desktop/PasswordKeyring.h"
#include "desktop/PreferencesFile.h"
#include "ui_ConversionSettingsView.h"
#include "ui_MainWindow.h"
#include "ui_PreferencesWindow.h"

namespace pictavel {
namespace {

// Tags of the convert-or-extract popup's two items. They are also the numbers stored under
// pref::kProcessingType, so changing them would change the meaning of settings already saved.
constexpr int kProcessingConvert = 1;
constexpr int kProcessingExtract = 2;

// Answers 0 both when nothing is selected and when the selected item carries no tag, so a caller
// cannot tell the two apart.
int SelectedTag(const QComboBox* popup) {
  const QVariant tag = popup->currentData();
  return tag.isValid() ? tag.toInt() : 0;
}

// Selects the item tagged `tag`; an unknown tag leaves the selection.
void SelectTag(QComboBox* popup, int tag) {
  const int index = popup->findData(tag);
  if (index >= 0) popup->setCurrentIndex(index);
}

// Works through the item flags of the popup's default model; with another kind of model, or an
// unknown tag, nothing happens. A disabled item stays in the list but cannot be picked by the
// user, while code can still select it.
void SetItemEnabled(QComboBox* popup, int tag, bool enabled) {
  auto* model = qobject_cast<QStandardItemModel*>(popup->model());
  const int index = popup->findData(tag);
  if (model == nullptr || index < 0) return;
  QStandardItem* item = model->item(index);
  item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
}

// Hides the row in the drop-down list only. The item stays in the model, so findData still finds
// it and SelectTag can still select it.
void SetItemHidden(QComboBox* popup, int tag, bool hidden) {
  auto* view = qobject_cast<QListView*>(popup->view());
  const int index = popup->findData(tag);
  if (view != nullptr && index >= 0) view->setRowHidden(index, hidden);
}

// The closed padlock between the width and height fields: the two keep the
// page's proportions. Drawn in the text colour so that it suits light and
// dark palettes; a disabled label greys it by itself.
QPixmap LockPicture(const QColor& colour) {
  // The pixmap is allocated in device pixels and then told its ratio, so the drawing below stays
  // in 14 x 16 logical units. At a ratio of 2 it holds 28 x 32 pixels. The ratio must be set
  // before the painter is opened on the picture.
  const qreal scale = qApp->devicePixelRatio();
  QPixmap picture(QSize(14, 16) * scale);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.6));
  // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse.
  // Its ends lie at half the rectangle's height, 1.5 + 4.5 = 6, which is where the two straight
  // lines start; these run to 8 and so reach into the body, which begins at 7.5.
  painter.drawArc(QRectF(3.5, 1.5, 7, 9), 0, 180 * 16);
  painter.drawLine(QPointF(3.5, 6), QPointF(3.5, 8));
  painter.drawLine(QPointF(10.5, 6), QPointF(10.5, 8));
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(1.5, 7.5, 11, 7.5), 1.5, 1.5);
  return picture;
}

void SetEnabled(std::initializer_list<QWidget*> controls, bool enabled) {
  for (QWidget* control : controls) control->setEnabled(enabled);
}

// Return or Enter that no control of `tab` took (a field, a popup, a check
// box; a focused button keeps its own meaning) runs `apply` instead of
// leaving the window with the change unstored.
class ReturnAppliesFilter : public QObject {
 public:
  ReturnAppliesFilter(QWidget* tab, std::function<void()> apply, QObject* parent)
      : QObject(parent), tab_(tab), apply_(std::move(apply)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter is installed on the dialog itself, so it sees a key press only after the focused
    // control has ignored it and the event has travelled up to the dialog.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    QWidget* focus = QApplication::focusWidget();
    // The visibility test keeps Enter from applying while the other tab is shown, and the ancestor
    // test leaves out controls outside the tab, such as the tool bar.
    if (focus == nullptr || qobject_cast<QAbstractButton*>(focus) != nullptr || !tab_->isVisible() ||
        !tab_->isAncestorOf(focus))
      return false;
    apply_();
    // The key counts as handled even when `apply_` chose to do nothing, so QDialog's own handling
    // of Enter does not run after it.
    return true;
  }

 private:
  QWidget* tab_;
  std::function<void()> apply_;
};

}  // namespace

PreferencesController::PreferencesController(AppDelegate& owner) : owner_(owner) {}

PreferencesController::~PreferencesController() = default;

// The keyring object is made at the first call, with the useKeyring setting as it stands then, and
// later calls reuse it. Code here should go through this method, because `keyring_` is null until
// that first call.
PasswordKeyring& PreferencesController::passwordKeyring() {
  if (!keyring_) keyring_ = std::make_unique<PasswordKeyring>(BundleIdentifier(), owner_.settings().useKeyring);
  return *keyring_;
}

// Builds the dialog and its connections without showing it. It has to run before the other methods
// that use `prefUi_`, and after the options panel has filled its image type popup, because the
// items are copied from there.
void PreferencesController::BuildPreferencesWindow() {
  preferencesDialog_ = new QDialog(owner_.window());
  prefUi_ = std::make_unique<Ui::PreferencesWindow>();
  prefUi_->setupUi(preferencesDialog_);
  Ui::PreferencesWindow& ui = *prefUi_;
  preferencesDialog_->setWindowModality(Qt::WindowModal);

  prefToolbar_ = new QToolBar(preferencesDialog_);
  prefToolbar_->setObjectName(QStringLiteral("prefToolbar_"));
  prefToolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // An action group is exclusive by default, so checking one tab's action unchecks the other's.
  // GeneralOptionsPreferences and WatchFolderPreferences rely on this and check only their own
  // action.
  auto* tabs = new QActionGroup(prefToolbar_);
  for (QAction* tab : {ui.generalOptionsToolbarItem, ui.watchFolderOptionsToolbarItem}) {
    tabs->addAction(tab);
    prefToolbar_->addAction(tab);
  }
  ui.generalOptionsToolbarItem->setData(QStringLiteral("GeneralOptions"));
  ui.watchFolderOptionsToolbarItem->setData(QStringLiteral("WatchFolderOptions"));
  ui.preferencesDialogLayout->insertWidget(0, prefToolbar_);

  // The main window's image types, and the multi-page TIFF type, which
  // this product never offers.
  const QComboBox* mainTypes = owner_.options().ui().destinationImageTypePopUpOutlet;
  // Copies the tag along with the text, so that both windows name an image type by the same code
  // and a stored type can be shown in either.
  for (int i = 0; i < mainTypes->count(); ++i) {
    ui.prefDestImageTypePopUpButtonOutlet->addItem(mainTypes->itemText(i), mainTypes->itemData(i));
  }
  const ImageFormat& multiPage = *FindImageFormat(ImageType::MultiPageTIFF);
  ui.prefDestImageTypePopUpButtonOutlet->addItem(ImageTypeTitle(multiPage), CodeOf(multiPage.type));
  // Only the row is hidden: a selection made by tag can still land on this item. That is why
  // ConvertOrExtractPreferencesOptionChange tests for a multi-page type.
  SetItemHidden(ui.prefDestImageTypePopUpButtonOutlet, CodeOf(multiPage.type), true);
  // The popup's items come from the dialog's layout and get their tags by position, so this order
  // must match the order of the items there.
  const int colourTags[] = {CodeOf(ColorModel::RGB), CodeOf(ColorModel::CMYK), CodeOf(ColorModel::Gray)};
  for (int i = 0; i < 3; ++i) ui.prefImageColorModelPopUpButtonOutlet->setItemData(i, colourTags[i]);
  ui.prefConvertOrExtractOptionPopupOutlet->setItemData(0, kProcessingConvert);
  ui.prefConvertOrExtractOptionPopupOutlet->setItemData(1, kProcessingExtract);
  // Positions matter here too: the tags decide which formula changePrefImageResizeTypePopupAction
  // uses, so a reordered popup with an unchanged array would convert sizes with the wrong unit.
  const int unitTags[] = {CodeOf(SizeUnit::Pixels), CodeOf(SizeUnit::Inches), CodeOf(SizeUnit::Centimetres),
                          CodeOf(SizeUnit::Millimetres), CodeOf(SizeUnit::Points)};
  for (int i = 0; i < 5; ++i) ui.prefSizeFormatTypePopupButton->setItemData(i, unitTags[i]);

  for (auto* box : {ui.watchFolderSourcePathViewCntr, ui.watchFolderDestinationPathViewCntr,
                    ui.watchFolderMoveFilesPathViewCntr}) {
    box->setDropDelegate(&owner_.watchFolder());
  }
  ui.watchFolderSourcePathViewCntr->setBoxTypeOption(DropBoxRole::Source);
  ui.watchFolderDestinationPathViewCntr->setBoxTypeOption(DropBoxRole::Destination);
  ui.watchFolderMoveFilesPathViewCntr->setBoxTypeOption(DropBoxRole::MoveFiles);
  ui.prefLockUnlockImageView->setText(QString());
  ui.prefLockUnlockImageView->setPixmap(LockPicture(preferencesDialog_->palette().color(QPalette::WindowText)));
  for (QFrame* line : {ui.prefLockLinesBox1, ui.prefLockLinesBox3}) line->setFixedWidth(10);
  ui.prefLockLinesBox2->hide();
  ui.watchingSpinningProgressOutlet->hide();
  ui.prefPasswordKeyringNote->hide();
  // Nothing has been edited yet. ChangeInPreferencesControl enables the button and a completed
  // ApplyPreferences disables it again; filling the tab does neither.
  ui.applyButtonOutlet->setEnabled(false);

  ConnectPreferencesControls();
  owner_.watchFolder().ConnectWatchFolderControls();
  // Gives the dialog a defined first tab. Preferences() names no tab, so without this its first
  // opening would show whatever page the layout has current.
  GeneralOptionsPreferences();

  // Enter in the general tab applies (the check may ask first); no button
  // is the default, so Enter never ends the window with a change unstored.
  ui.doneButtonOutlet->setDefault(false);
  preferencesDialog_->installEventFilter(new ReturnAppliesFilter(
      ui.generalOptionsSubview,
      [this] {
        // With nothing to apply, Enter does nothing at all: the filter has still taken the key.
        if (prefUi_->applyButtonOutlet->isEnabled()) ApplyPreferences();
      },
      preferencesDialog_));
  // Ctrl+Tab and Ctrl+PgDn go to the next tab, with Shift or PgUp back.
  const std::pair<QKeySequence, bool> tabKeys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Tab), true},
      {QKeySequence(Qt::CTRL | Qt::Key_PageDown), true},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false},
      {QKeySequence(Qt::CTRL | Qt::Key_Backtab), false},
      {QKeySequence(Qt::CTRL | Qt::Key_PageUp), false},
  };
  // Qt reports Tab with Shift as Key_Backtab, and the Shift modifier may or may not come with it,
  // hence the two Backtab entries for the same keys.
  for (const auto& [keys, forward] : tabKeys) {
    auto* shortcut = new QShortcut(keys, preferencesDialog_);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // A structured binding cannot be captured by its plain name in C++17, so the lambda takes a
    // copy through an init capture. The copy also outlives the loop's table.
    connect(shortcut, &QShortcut::activated, this, [this, forward = forward] { SwitchPreferencesTab(forward); });
  }

  // The menu items stay hidden; their commands are reached by keyboard.
  auto* preferences = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), owner_.window());
  preferences->setObjectName(QStringLiteral("preferencesShortcut"));
  connect(preferences, &QShortcut::activated, this, &PreferencesController::Preferences);
  auto* watchFolder = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+,")), owner_.window());
  watchFolder->setObjectName(QStringLiteral("watchFolderShortcut"));
  connect(watchFolder, &QShortcut::activated, this, &PreferencesController::OpenWatchFolderPreferences);
  connect(owner_.mainWindowUi()->preferencesMenuItemOutlet, &QAction::triggered, this, &PreferencesController::Preferences);
  connect(owner_.mainWindowUi()->generalSettingMenuItemOutlet, &QAction::triggered, this, &PreferencesController::OpenGeneralPreferencesSettings);
  connect(owner_.mainWindowUi()->watchFolderOptionMenuItemOutlet, &QAction::triggered, this, &PreferencesController::OpenWatchFolderPreferences);
}

void PreferencesController::ConnectPreferencesControls() {
  Ui::PreferencesWindow& ui = *prefUi_;
  connect(ui.generalOptionsToolbarItem, &QAction::triggered, this, &PreferencesController::GeneralOptionsPreferences);
  connect(ui.watchFolderOptionsToolbarItem, &QAction::triggered, this, &PreferencesController::WatchFolderPreferences);
  // `activated` and the slider's actions come from the user only, so a
  // refill of the tab does not enable Apply.
  connect(ui.prefDestImageTypePopUpButtonOutlet, &QComboBox::activated, this,
          [this] { SetPreferencesImageTypeSecondaryOption(true); });
  connect(ui.prefConvertOrExtractOptionPopupOutlet, &QComboBox::activated, this,
          [this] { ConvertOrExtractPreferencesOptionChange(true); });
  // The slider reports through two signals. valueChanged also fires when code sets the value, so
  // it only refreshes the caption; actionTriggered comes from the user and enables Apply. Qt emits
  // actionTriggered before the new value is set, so the caption gets its final number from the
  // valueChanged that follows.
  connect(ui.prefImageQualitySliderOutlet, &QSlider::valueChanged, this,
          [this] { PrefImageQualitySliderAction(false); });
  connect(ui.prefImageQualitySliderOutlet, &QSlider::actionTriggered, this,
          [this] { PrefImageQualitySliderAction(true); });
  // This must stay on `activated`: with a signal that also fires for selections made in code,
  // SetPreferenceValue would set off a unit conversion while it fills in the stored sizes.
  connect(ui.prefSizeFormatTypePopupButton, &QComboBox::activated, this,
          &PreferencesController::changePrefImageResizeTypePopupAction);
  connect(ui.prefImageColorModelPopUpButtonOutlet, &QComboBox::activated, this,
          &PreferencesController::ChangeInPreferencesControl);
  connect(ui.prefResolutionTypePopUpButtonOutlet, &QComboBox::activated, this,
          &PreferencesController::ChangeInPreferencesControl);
  // textEdited is emitted for typing but not for setText or setEditText, so filling the fields in
  // code leaves Apply as it was. The resolution popup must stay editable, since otherwise it has
  // no line edit to connect.
  for (QLineEdit* field : {ui.prefResolutionTypePopUpButtonOutlet->lineEdit(), ui.prefPasswordTextFieldOutlet,
                           static_cast<QLineEdit*>(ui.prefWidthTextField),
                           static_cast<QLineEdit*>(ui.prefHeightTextField)}) {
    connect(field, &QLineEdit::textEdited, this, &PreferencesController::ChangeInPreferencesControl);
  }
  for (QCheckBox* box : {ui.prefCreateSeparateFolderForEachFileOutlet, ui.prefOverwriteExistingCheckButton}) {
    connect(box, &QCheckBox::clicked, this, &PreferencesController::ChangeInPreferencesControl);
  }
  connect(ui.applyButtonOutlet, &QPushButton::clicked, this, &PreferencesController::ApplyPreferences);
  connect(ui.resetButtonOutlet, &QPushButton::clicked, this, &PreferencesController::ResetDefaultPreferences);
  connect(ui.doneButtonOutlet, &QPushButton::clicked, this, &PreferencesController::DoneButtonAction);
}

// Without a tab choice the dialog opens on the tab that was shown last; true asks for the general
// tab and false for the watch-folder tab.
void PreferencesController::Preferences() { ShowPreferences(std::nullopt); }
void PreferencesController::OpenGeneralPreferencesSettings() { ShowPreferences(true); }
void PreferencesController::OpenWatchFolderPreferences() { ShowPreferences(false); }

void PreferencesController::ShowPreferences(std::optional<bool> generalTab) {
  // The tab shows the stored defaults, the panel's latest change included.
  owner_.options().StorePendingConversionOptions();
  // Every opening refills the tab from the file, or from the built-in defaults when none can be
  // read. Edits that were left without Apply are therefore replaced by the stored values.
  SetPreferenceValue(ReadPreferencesFile(kGeneralPreferencesFileFormat).value_or(DefaultGeneralPreferences()));
  // Both calls read the selections just filled in, so they must come after SetPreferenceValue.
  // This one is needed even though the next may repeat it: in extract mode the next call does not
  // touch the quality controls. The false keeps Apply unchanged.
  SetPreferencesImageTypeSecondaryOption(false);
  ConvertOrExtractPreferencesOptionChange(false);
  if (generalTab) {
    if (*generalTab) {
      GeneralOptionsPreferences();
    } else {
      WatchFolderPreferences();
    }
  }
  // Window-modal on the main window; Apply keeps its state.
  preferencesDialog_->open();
}

// Serves the tool bar, the keyboard and calls from code alike. Checking the action here keeps the
// tool bar in step when the switch did not start from it.
void PreferencesController::GeneralOptionsPreferences() {
  prefUi_->generalOptionsToolbarItem->setChecked(true);
  // Apply and Reset act on the general tab only.
  prefUi_->applyButtonOutlet->show();
  prefUi_->resetButtonOutlet->show();
  prefUi_->prefTabStack->setCurrentWidget(prefUi_->generalOptionsSubview);
}

void PreferencesController::SwitchPreferencesTab(bool forward) {
  QStackedWidget* stack = prefUi_->prefTabStack;
  const int count = stack->count();
  // Going back adds count - 1 instead of subtracting 1, so the remainder never turns negative:
  // from page 0 of 2, (0 + 1) % 2 gives page 1. The page is then shown through its own method, so
  // that the checked action and the buttons follow.
  const int next = (stack->currentIndex() + (forward ? 1 : count - 1)) % count;
  if (stack->widget(next) == prefUi_->generalOptionsSubview) {
    GeneralOptionsPreferences();
  } else {
    WatchFolderPreferences();
  }
}

void PreferencesController::WatchFolderPreferences() {
  prefUi_->watchFolderOptionsToolbarItem->setChecked(true);
  prefUi_->applyButtonOutlet->hide();
  prefUi_->resetButtonOutlet->hide();
  prefUi_->prefTabStack->setCurrentWidget(prefUi_->WatchFolderOptionsSubview);
}

// Fills the tab from a settings map, with the password taken from the keyring. It sets values
// only; which controls are enabled is settled by the two secondary-option methods, which its
// callers run afterwards.
void PreferencesController::SetPreferenceValue(const QVariantMap& stored) {
  Ui::PreferencesWindow& ui = *prefUi_;
  // Tells SettingsForWatching that the controls now hold real settings and no longer the layout's
  // initial ones.
  preferencesTabFilled_ = true;
  // What the conversions use in place of a value edited by hand outside its
  // range is what the tab shows.
  const QVariantMap values = GeneralPreferencesInUse(stored);
  auto integer = [&values](const char* key) { return values.value(QLatin1String(key)).toInt(); };
  SelectTag(ui.prefDestImageTypePopUpButtonOutlet, integer(pref::kImageType));
  SelectTag(ui.prefImageColorModelPopUpButtonOutlet, integer(pref::kColorModel));
  ui.prefResolutionTypePopUpButtonOutlet->setEditText(
      QString::number(values.value(QLatin1String(pref::kImageResolutionOption)).toLongLong()));
  // The slider holds hundredths.
  const double quality = values.value(QLatin1String(pref::kJPEGQuality)).toDouble();
  // Rounded, not truncated: 0.29 * 100.0 comes out just below 29 in floating point, and a plain
  // cast would move the slider to 28 and lose a step at each reading.
  ui.prefImageQualitySliderOutlet->setValue(static_cast<int>(std::lround(quality * 100.0)));
  // Called directly because the slider emits valueChanged only when its value differs, so an
  // unchanged value would leave the caption as the layout wrote it.
  PrefImageQualitySliderAction(false);
  // The password comes from the keyring; one left in an old file counts
  // only when the keyring holds none.
  QString password = passwordKeyring().password();
  if (password.isEmpty()) password = values.value(QLatin1String(pref::kPassword)).toString();
  ui.prefPasswordTextFieldOutlet->setText(password);
  UpdateKeyringNote();
  ui.prefCreateSeparateFolderForEachFileOutlet->setChecked(
      values.value(QLatin1String(pref::kCreateSeparateFolder)).toBool());
  ui.prefOverwriteExistingCheckButton->setChecked(values.value(QLatin1String(pref::kOverWriteExistingFile)).toBool());
  SelectTag(ui.prefConvertOrExtractOptionPopupOutlet, integer(pref::kProcessingType));
  SelectTag(ui.prefSizeFormatTypePopupButton, integer(pref::kInputType));
  // Read back from the popup, not from the map: an unknown stored unit leaves the earlier
  // selection in place, and the remembered unit must be the one the user sees.
  currentPrefSizeFormatType = SelectedTag(ui.prefSizeFormatTypePopupButton);
  ui.prefWidthTextField->setNumberText(values.value(QLatin1String(pref::kWidth)).toString());
  ui.prefHeightTextField->setNumberText(values.value(QLatin1String(pref::kHeight)).toString());
}

// The reverse of SetPreferenceValue. It reads disabled controls as well and checks nothing, so
// ApplyPreferences runs the resolution check first. The map includes the password as typed; a
// caller that writes the map to a file has to take it out before.
void PreferencesController::GetPreferenceValue(QVariantMap* values) {
  if (values == nullptr) return;
  const Ui::PreferencesWindow& ui = *prefUi_;
  values->insert(QLatin1String(pref::kImageType), SelectedTag(ui.prefDestImageTypePopUpButtonOutlet));
  values->insert(QLatin1String(pref::kColorModel), SelectedTag(ui.prefImageColorModelPopUpButtonOutlet));
  values->insert(QLatin1String(pref::kImageResolutionOption),
                 static_cast<qlonglong>(WholeNumberValue(ui.prefResolutionTypePopUpButtonOutlet->currentText())));
  // Hundredths back to a fraction: slider position 85 is stored as 0.85.
  values->insert(QLatin1String(pref::kJPEGQuality), ui.prefImageQualitySliderOutlet->value() / 100.0);
  values->insert(QLatin1String(pref::kPassword), ui.prefPasswordTextFieldOutlet->text());
  values->insert(QLatin1String(pref::kCreateSeparateFolder), ui.prefCreateSeparateFolderForEachFileOutlet->isChecked());
  values->insert(QLatin1String(pref::kOverWriteExistingFile), ui.prefOverwriteExistingCheckButton->isChecked());
  values->insert(QLatin1String(pref::kProcessingType), SelectedTag(ui.prefConvertOrExtractOptionPopupOutlet));
  values->insert(QLatin1String(pref::kInputType), SelectedTag(ui.prefSizeFormatTypePopupButton));
  // Sizes are kept as text, so an empty field stays distinct from a typed 0.
  values->insert(QLatin1String(pref::kWidth), ui.prefWidthTextField->numberText());
  values->insert(QLatin1String(pref::kHeight), ui.prefHeightTextField->numberText());
}

// Adapts the resolution, quality and colour controls to the selected image type. With `userAction`
// false it is part of a refill and leaves Apply alone.
void PreferencesController::SetPreferencesImageTypeSecondaryOption(bool userAction) {
  Ui::PreferencesWindow& ui = *prefUi_;
  const ImageType type = ImageTypeOfCode(SelectedTag(ui.prefDestImageTypePopUpButtonOutlet));
  const int processing = SelectedTag(ui.prefConvertOrExtractOptionPopupOutlet);
  // While extracting, resolution and colours are left to ConvertOrExtractPreferencesOptionChange,
  // which disables them. Only the quality controls depend on the type in both modes.
  const bool rendersPages = processing != kProcessingExtract;
  if (rendersPages) {
    const bool resolution = TypeEnablesResolutionControl(type);
    // A type drawn at a fixed size shows the 72 it is made at.
    if (!resolution) ui.prefResolutionTypePopUpButtonOutlet->setEditText(QStringLiteral("72"));
    SetEnabled({ui.prefResolutionTypePopUpButtonOutlet, ui.prefResolutionStaticTextOutlet,
                ui.prefResolutionDpiStaticText},
               resolution);
  }
  SetEnabled({ui.prefImageQualitySliderOutlet, ui.prefImageQualityStaticTextOutlet,
              ui.prefImageQualityLowStaticTextOutlet, ui.prefImageQualityMediumStaticTextOutlet,
              ui.prefImageQualityBestStaticTextOutlet},
             TypeUsesQuality(type));
  if (rendersPages) {
    QComboBox* colour = ui.prefImageColorModelPopUpButtonOutlet;
    const int selected = SelectedTag(colour);
    const bool cmyk = ImageTypeHas(type, kImageOffersCMYK);
    const bool gray = ImageTypeHas(type, kImageOffersGray);
    // Moves off a colour model the type does not offer before its item is disabled below;
    // otherwise the popup would go on showing, and GetPreferenceValue would store, a choice that
    // the list no longer permits. With CMYK selected and a type without it, the popup changes to
    // RGB.
    if ((!cmyk && selected == CodeOf(ColorModel::CMYK)) || (!gray && selected == CodeOf(ColorModel::Gray)))
      SelectTag(colour, CodeOf(ColorModel::RGB));
    SetItemEnabled(colour, CodeOf(ColorModel::RGB), true);
    SetItemEnabled(colour, CodeOf(ColorModel::CMYK), cmyk);
    SetItemEnabled(colour, CodeOf(ColorModel::Gray), gray);
  }
  if (userAction) ChangeInPreferencesControl();
}

void PreferencesController::ConvertOrExtractPreferencesOptionChange(bool userAction) {
  Ui::PreferencesWindow& ui = *prefUi_;
  const bool extract = SelectedTag(ui.prefConvertOrExtractOptionPopupOutlet) == kProcessingExtract;
  // Disabling keeps the contents: the colour and size settings are still stored while extracting,
  // and they reappear when the user goes back to converting.
  SetEnabled({ui.prefImageColorModelEditFieldOutlet, ui.prefImageColorModelPopUpButtonOutlet, ui.prefWidthTextField,
              ui.prefHeightTextField, ui.prefWidthLabel, ui.prefHeightLabel, ui.prefSizeFormatTypePopupButton,
              ui.prefLockLinesBox1, ui.prefLockLinesBox2, ui.prefLockLinesBox3, ui.prefLockUnlockImageView},
             !extract);
  if (extract) {
    // Done here because SetPreferencesImageTypeSecondaryOption skips the resolution controls in
    // extract mode.
    SetEnabled({ui.prefResolutionTypePopUpButtonOutlet, ui.prefResolutionStaticTextOutlet,
                ui.prefResolutionDpiStaticText},
               false);
    // A multi-page type is replaced by plain TIFF while extracting. Going back to converting does
    // not restore it.
    if (ImageTypeHas(ImageTypeOfCode(SelectedTag(ui.prefDestImageTypePopUpButtonOutlet)), kImageMultiPage))
      SelectTag(ui.prefDestImageTypePopUpButtonOutlet, CodeOf(ImageType::TIFF));
  } else {
    // Whether the resolution can be edited now depends on the image type again, so that method
    // decides it. It gets false because Apply is handled once, below.
    SetPreferencesImageTypeSecondaryOption(false);
  }
  if (userAction) ChangeInPreferencesControl();
}

void PreferencesController::PrefImageQualitySliderAction(bool userAction) {
  const int percent = prefUi_->prefImageQualitySliderOutlet->value();
  //% "Image Quality (%1%):"
  prefUi_->prefImageQualityStaticTextOutlet->setText(qtTrId("PrefImageQualityCaption").arg(percent));
  if (userAction) ChangeInPreferencesControl();
}

// Whole numbers for pixels and two decimals for the other units: 595.276 becomes "595" or
// "595.28". An unknown unit gives a null string. asprintf formats in the C locale, so the decimal
// mark is a point whatever the system's language.
QString PreferencesController::GetStringValueFromNumberForType(int type, double value) {
  switch (type) {
    case CodeOf(SizeUnit::Pixels):
      return QString::asprintf("%.0f", value);
    case 1:
    case CodeOf(SizeUnit::Inches):
    case CodeOf(SizeUnit::Centimetres):
    case CodeOf(SizeUnit::Millimetres):
    case CodeOf(SizeUnit::Points):
      return QString::asprintf("%.2f", value);
    default:
      return {};
  }
}

void PreferencesController::changePrefImageResizeTypePopupAction() {
  Ui::PreferencesWindow& ui = *prefUi_;
  const int to = SelectedTag(ui.prefSizeFormatTypePopupButton);
  // The popup already shows the new unit at this point, so the old one can come only from the
  // remembered member.
  const int from = currentPrefSizeFormatType;
  // Picking the same unit again must neither round the numbers anew nor enable Apply.
  if (to == from) return;
  // The start values are the rounded texts in the fields, not an exact size kept elsewhere. At 300
  // dpi, 100 pixels show as 0.33 inches, and changing back gives 99.
  const auto width = static_cast<float>(FloatingValue(ui.prefWidthTextField->numberText()));
  const auto height = static_cast<float>(FloatingValue(ui.prefHeightTextField->numberText()));
  const auto dpi = static_cast<double>(WholeNumberValue(ui.prefResolutionTypePopUpButtonOutlet->currentText()));
  auto toPixels = [from, dpi](double v) -> std::optional<double> {
    switch (from) {
      case CodeOf(SizeUnit::Pixels): return v;
      case CodeOf(SizeUnit::Inches): return v * dpi;
      case CodeOf(SizeUnit::Centimetres): return v / 2.54 * dpi;
      case CodeOf(SizeUnit::Millimetres): return v / 25.4 * dpi;
      case CodeOf(SizeUnit::Points): return v * dpi / 72.0;
      default: return std::nullopt;
    }
  };
  auto fromPixels = [to, dpi](double v) -> std::optional<double> {
    switch (to) {
      case CodeOf(SizeUnit::Pixels): return v;
      case CodeOf(SizeUnit::Inches): return v / dpi;
      case CodeOf(SizeUnit::Centimetres): return v / dpi * 2.54;
      case CodeOf(SizeUnit::Millimetres): return v / dpi * 25.4;
      case CodeOf(SizeUnit::Points): return v * 72.0 / dpi;
      default: return std::nullopt;
    }
  };
  // Without a resolution the sizes cannot be converted: they stay as they
  // are, in the new unit.
  if (dpi > 0) {
    const std::optional<double> w = toPixels(width), h = toPixels(height);
    // Both results are checked before either field is written, so an unknown unit cannot leave one
    // size converted and the other not.
    if (!w || !h) return;
    const std::optional<double> newWidth = fromPixels(*w), newHeight = fromPixels(*h);
    if (!newWidth || !newHeight) return;
    // An empty field (value zero) stays empty.
    if (width != 0.0f) ui.prefWidthTextField->setNumberText(GetStringValueFromNumberForType(to, *newWidth));
    if (height != 0.0f) ui.prefHeightTextField->setNumberText(GetStringValueFromNumberForType(to, *newHeight));
  }
  currentPrefSizeFormatType = to;
  ChangeInPreferencesControl();
}

void PreferencesController::ChangeInPreferencesControl() { prefUi_->applyButtonOutlet->setEnabled(true); }

// Stores the tab's contents once the resolution passes its check. If the user cancels there,
// nothing is written and Apply stays enabled. The check shows its messages on this dialog, and it
// accepts a disabled resolution field without looking at its text.
void PreferencesController::ApplyPreferences() {
  if (!owner_.options().CheckConvertOptionsAreValid(prefUi_->prefResolutionTypePopUpButtonOutlet, preferencesDialog_)) return;
  QVariantMap values;
  GetPreferenceValue(&values);
  // A resolution the chosen type or processing does not use (a fixed-size
  // type shows 72) does not replace the stored one.
  if (!prefUi_->prefResolutionTypePopUpButtonOutlet->isEnabled()) {
    const QVariantMap stored = ReadPreferencesFile(kGeneralPreferencesFileFormat).value_or(QVariantMap());
    // With 300 stored and a fixed-size type selected, the field shows 72 but the file keeps 300,
    // ready for a type that uses it.
    values.insert(QLatin1String(pref::kImageResolutionOption),
                  GeneralPreferencesInUse(stored).value(QLatin1String(pref::kImageResolutionOption)));
  }
  // The password goes to the keyring, every other value to the file.
  passwordKeyring().setPassword(values.take(QLatin1String(pref::kPassword)).toString());
  UpdateKeyringNote();
  WriteGeneralPreferences(values);
  // The main window's panel shows the same stored defaults, so that the
  // save at quit keeps what was applied here.
  owner_.options().ShowStoredConversionOptions(GeneralPreferencesInUse(values));
  prefUi_->applyButtonOutlet->setEnabled(false);
  if (owner_.watchFolder().IsWatching()) {
    //% "The new settings take effect the next time watching starts."
    RunCustomAlertSheet(qtTrId("ConversionEffectOnWatchMsg"), QString(), qtTrId("OkButtonString"), std::nullopt,
                        std::nullopt, preferencesDialog_);
  }
}

// Puts the defaults into the controls only; neither the file nor the keyring changes until Apply.
void PreferencesController::ResetDefaultPreferences() {
  // This also loads the keyring's password into its field, so the field has to be cleared after
  // this call and not before it.
  SetPreferenceValue(DefaultGeneralPreferences());
  SetPreferencesImageTypeSecondaryOption(false);
  ConvertOrExtractPreferencesOptionChange(false);
  // The defaults hold no password: the field is emptied, the keyring is
  // left alone until Apply.
  prefUi_->prefPasswordTextFieldOutlet->clear();
  // Filling controls from code does not enable Apply by itself, so the reset has to do it
  // explicitly.
  ChangeInPreferencesControl();
}

// Collects the settings for a watching run, password included. When a settings file can be read it
// decides, and unapplied edits in the tab do not count; without one, the tab's present contents
// are used. The dialog must have been built, though it need not have been shown.
QVariantMap PreferencesController::SettingsForWatching() {
  QVariantMap values;
  if (std::optional<QVariantMap> stored = ReadPreferencesFile(kGeneralPreferencesFileFormat)) {
    values = *stored;
    // Replaces any password entry read from the file, since ApplyPreferences stores the password
    // in the keyring and not there.
    values.insert(QLatin1String(pref::kPassword), passwordKeyring().password());
  } else {
    // A window never opened shows the built-in settings, not its layout's.
    if (!preferencesTabFilled_) {
      // SetPreferenceValue sets `preferencesTabFilled_`, so this happens once at most, and later
      // calls keep what the user has since entered.
      SetPreferenceValue(DefaultGeneralPreferences());
      SetPreferencesImageTypeSecondaryOption(false);
      ConvertOrExtractPreferencesOptionChange(false);
    }
    GetPreferenceValue(&values);
  }
  return values;
}

// Closes the dialog without storing anything. done() only hides it, so the controls stay alive and
// can still be read by SettingsForWatching.
void PreferencesController::DoneButtonAction() { preferencesDialog_->done(QDialog::Accepted); }

// Called after the password has been read for the tab and again after it has been written, so the
// note reflects what the keyring reports at that time.
void PreferencesController::UpdateKeyringNote() {
  prefUi_->prefPasswordKeyringNote->setVisible(!passwordKeyring().keyringAvailable());
}

}  // namespace pictavel
