// The preferences window's general tab: what it shows, how its controls
// enable one another, the unit conversion, and what Apply, Reset and Done
// store.
#include <QListView>
#include <QShortcut>
#include <QStackedWidget>
#include <QtTest>

#include "desktop/PasswordKeyring.h"
#include "PreferencesTestSupport.h"
#include "window/WatchFolderConversionSettings.h"
#include "ui_MainWindow.h"

using namespace pictavel;
using namespace pictavel::test;

// Drives the real preferences window through its widgets and compares what it shows with what
// lands in the general preferences file. A typical test writes that file, opens the dialog,
// changes controls, presses Apply, Reset or Done, and reads the file back. The tests share one
// AppDelegate, so the dialog and its widgets carry over from test to test; between them it is
// hidden and the file deleted. Qt Test runs the slots in the order declared, which matters at both
// ends: the first wants an untouched window, the last replaces the delegate.
class PreferencesTest : public QObject {
  Q_OBJECT

 private slots:
  // The configuration is made before the delegate, so that it is in place when the delegate
  // starts. If the window never becomes active, the failed check ends this function and Qt Test
  // runs none of the tests.
  void initTestCase() {
    config_ = std::make_unique<TemporaryConfig>();
    delegate_ = std::make_unique<AppDelegate>(TestSettings());
    delegate_->window()->show();
    QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
    ui_ = delegate_->preferences().preferencesUi();
  }
  // Runs after each test and after each data row, failed ones too. Removing the file keeps one
  // row's stored values from reaching the next; the controls are not reset here, so each test
  // relies on the next opening to load them.
  void cleanup() {
    delegate_->preferences().preferencesDialog()->hide();
    QFile::remove(PreferencesFilePath(kGeneralPreferencesFileFormat));
  }
  // Takes down in the reverse order of initTestCase, so the configuration outlives the delegate
  // that uses it.
  void cleanupTestCase() {
    delegate_.reset();
    config_.reset();
  }

  void firstLaunchShowsTheDefaults();
  void openedByHiddenCommandsAndTheirShortcuts();
  // A slot ending in _data is not a test itself: it supplies the rows, and the slot of the same
  // name then runs once for each.
  void unitChange_data();
  void unitChange();
  void enablingByTypeAndProcessing_data();
  void enablingByTypeAndProcessing();
  void applyStoresElevenValuesKeepingOtherKeys();
  void sizesShowTheLanguagesDecimalPointAndStoreAPoint();
  void applyAtHighResolutionAsksAndCancelStoresNothing();
  void resetThenDoneStoresNothing();
  void handEditedValuesShowTheValueUsed_data();
  void handEditedValuesShowTheValueUsed();
  void unusableResolutionIsRefused_data();
  void unusableResolutionIsRefused();
  void enterInAFieldApplies_data();
  void enterInAFieldApplies();
  void controlTabSwitchesTabs();
  // Makes a window of its own: last.
  void appliedValuesSurviveQuitAndRelaunch();

 private:
  // Opens the window and gives it the keyboard, as a user's opening does.
  bool OpenActive() {
    QDialog* dialog = delegate_->preferences().preferencesDialog();
    delegate_->preferences().OpenGeneralPreferencesSettings();
    // The offscreen platform does not always hand the keyboard back to a
    // window shown again.
    QApplication::setActiveWindow(dialog);
    // Handles events until the dialog is active or the default time of five seconds is over. False
    // means it never became active, so callers wrap the call in QVERIFY; without an active window
    // hasFocus() would stay false for its fields.
    return QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; });
  }

  // Declared before the delegate, so that even without cleanupTestCase it would be destroyed after
  // it.
  std::unique_ptr<TemporaryConfig> config_;
  std::unique_ptr<AppDelegate> delegate_;
  // Borrowed from the delegate and valid only as long as it lives: whoever replaces the delegate
  // must fetch this again.
  Ui::PreferencesWindow* ui_ = nullptr;
};

void PreferencesTest::firstLaunchShowsTheDefaults() {
  // The defaults below are those of a missing file, so its absence is a precondition and not a
  // result.
  QVERIFY(!QFile::exists(PreferencesFilePath(kGeneralPreferencesFileFormat)));
  delegate_->preferences().Preferences();
  QVERIFY(delegate_->preferences().preferencesDialog()->isVisible());
  QCOMPARE(delegate_->preferences().preferencesDialog()->windowModality(), Qt::WindowModal);
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), 4);
  QCOMPARE(TagOf(ui_->prefImageColorModelPopUpButtonOutlet), 1);
  QCOMPARE(ui_->prefResolutionTypePopUpButtonOutlet->currentText(), QStringLiteral("200"));
  // 80% goes with a missing file. A file that exists but holds no quality shows 90 instead, as the
  // rows of handEditedValuesShowTheValueUsed expect.
  QCOMPARE(ui_->prefImageQualityStaticTextOutlet->text(), QStringLiteral("Image Quality (80%):"));
  QVERIFY(ui_->prefCreateSeparateFolderForEachFileOutlet->isChecked());
  QVERIFY(!ui_->prefOverwriteExistingCheckButton->isChecked());
  QCOMPARE(TagOf(ui_->prefConvertOrExtractOptionPopupOutlet), 1);
  QCOMPARE(TagOf(ui_->prefSizeFormatTypePopupButton), 6);
  QVERIFY(ui_->prefWidthTextField->text().isEmpty());
  QVERIFY(ui_->prefHeightTextField->text().isEmpty());
  QVERIFY(ui_->prefPasswordTextFieldOutlet->text().isEmpty());
  // Beside the settings the watch folder does not follow, a note says so.
  for (const char* note : {"prefColorModelWatchNote", "prefProcessingTypeWatchNote"}) {
    QVERIFY(PrefControl<QLabel>(*delegate_, note)->isVisible());
  }
  // Without a keyring the window says how long the password lasts.
  QVERIFY(!ui_->prefPasswordKeyringNote->isHidden());
  // Opening alone stores nothing.
  QVERIFY(!QFile::exists(PreferencesFilePath(kGeneralPreferencesFileFormat)));
}

// The three menu commands stay out of sight, yet the main window must still answer their keys:
// Ctrl+comma opens the window, and with Shift it opens on the watch folder tab.
void PreferencesTest::openedByHiddenCommandsAndTheirShortcuts() {
  auto* ui = delegate_->mainWindowUi();
  for (QAction* hidden : {ui->preferencesMenuItemOutlet, ui->generalSettingMenuItemOutlet,
                          ui->watchFolderOptionMenuItemOutlet}) {
    QVERIFY(!hidden->isVisible());
  }
  QWidget* window = delegate_->window();
  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
  QTRY_VERIFY(delegate_->preferences().preferencesDialog()->isVisible());
  ui_->doneButtonOutlet->click();
  QVERIFY(!delegate_->preferences().preferencesDialog()->isVisible());
  // The dialog is window modal and blocks the main window while it counts as modal. Without this
  // wait the second shortcut could be sent to a window that still ignores it.
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);

  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
  QTRY_VERIFY(delegate_->preferences().preferencesDialog()->isVisible());
  QCOMPARE(ui_->prefTabStack->currentWidget(), ui_->WatchFolderOptionsSubview);
  QVERIFY(ui_->watchFolderOptionsToolbarItem->isChecked());
  // The tool bar switches back.
  ui_->generalOptionsToolbarItem->trigger();
  QCOMPARE(ui_->prefTabStack->currentWidget(), ui_->generalOptionsSubview);
}

// The expected sizes follow from the 300 dpi that unitChange stores: 600 px / 300 = 2.00 in, times
// 2.54 = 5.08 cm, times 10 = 50.80 mm, and 2 in times 72 = 144.00 pt. The last two rows go the
// other way, such as 144 / 72 * 300 = 600. Pixels are shown whole, the other units with two
// decimals.
void PreferencesTest::unitChange_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<QString>("width");
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("expected");
  QTest::newRow("px to in") << 2 << "600" << 3 << "2.00";
  QTest::newRow("px to cm") << 2 << "600" << 4 << "5.08";
  QTest::newRow("px to mm") << 2 << "600" << 5 << "50.80";
  QTest::newRow("px to pt") << 2 << "600" << 6 << "144.00";
  QTest::newRow("in back to px") << 3 << "2.00" << 2 << "600";
  QTest::newRow("pt back to px") << 6 << "144.00" << 2 << "600";
}

void PreferencesTest::unitChange() {
  QFETCH(int, from);
  QFETCH(QString, width);
  QFETCH(int, to);
  QFETCH(QString, expected);
  // Image type 4 leaves the stored 300 dpi alone. GIF would fix the resolution at 72 and so change
  // each factor to or from pixels.
  QVERIFY(WritePreferencesFile({{pref::kImageResolutionOption, 300}, {pref::kInputType, from},
                                {pref::kWidth, width}, {pref::kImageType, 4}},
                               kGeneralPreferencesFileFormat));
  delegate_->preferences().Preferences();
  // Switched off by hand, so that the last check proves that the change of unit turned it on.
  ui_->applyButtonOutlet->setEnabled(false);
  // This member names the unit the size fields are in at the moment: the stored unit after
  // opening, the chosen one after the conversion.
  QCOMPARE(delegate_->preferences().currentPrefSizeFormatType, from);
  ChooseTag(ui_->prefSizeFormatTypePopupButton, to);
  QCOMPARE(ui_->prefWidthTextField->text(), expected);
  // The empty height stays empty.
  QVERIFY(ui_->prefHeightTextField->text().isEmpty());
  QCOMPARE(delegate_->preferences().currentPrefSizeFormatType, to);
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
}

// The stored and chosen columns are the input, the rest is what the controls must show. In the GIF
// row the file holds colour 2 (CMYK); choosing type 2 moves it to 1 (RGB), locks the resolution at
// 72 and disables CMYK only. In the extract row the resolution and size are disabled, but the text
// 250 stays.
void PreferencesTest::enablingByTypeAndProcessing_data() {
  QTest::addColumn<int>("storedType");
  QTest::addColumn<int>("storedColour");
  QTest::addColumn<int>("chosenType");        // 0: none chosen
  QTest::addColumn<int>("chosenProcessing");  // 0: none chosen
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("colour");
  QTest::addColumn<bool>("resolution");
  QTest::addColumn<QString>("resolutionText");
  QTest::addColumn<bool>("cmyk");
  QTest::addColumn<bool>("gray");
  QTest::addColumn<bool>("size");
  QTest::newRow("GIF: 72 dpi fixed, CMYK turns RGB, gray stays") << 4 << 2 << 2 << 0 << 2 << 1 << false << "72"
                                                                 << false << true << true;
  QTest::newRow("TIFF: everything") << 4 << 3 << 10 << 0 << 10 << 3 << true << "250" << true << true << true;
  QTest::newRow("BMP: RGB only") << 4 << 3 << 11 << 0 << 11 << 1 << true << "250" << false << false << true;
  // The multi-page TIFF type is offered nowhere: stored by hand, it shows
  // the JPEG that is used in its place.
  QTest::newRow("extract; stored multi-page TIFF shows JPEG") << 23 << 1 << 0 << 2 << 4 << 1 << false << "250"
                                                              << true << true << false;
  QTest::newRow("convert again after extract") << 4 << 1 << 0 << 1 << 4 << 1 << true << "250" << true << true
                                               << true;
}

void PreferencesTest::enablingByTypeAndProcessing() {
  QFETCH(int, storedType);
  QFETCH(int, storedColour);
  QFETCH(int, chosenType);
  QFETCH(int, chosenProcessing);
  // Processing starts at 1, convert, in each row, so a row that chooses none is judged in that
  // state.
  QVERIFY(WritePreferencesFile({{pref::kImageType, storedType}, {pref::kColorModel, storedColour},
                                {pref::kImageResolutionOption, 250}, {pref::kProcessingType, 1}},
                               kGeneralPreferencesFileFormat));
  delegate_->preferences().Preferences();
  // Off by hand again, so that the check at the end sees the effect of the choices and not of an
  // earlier state.
  ui_->applyButtonOutlet->setEnabled(false);
  // The file already holds 1, so choosing 1 at once would change nothing. Going to 2 first
  // disables the fields, and the later choice of 1 has to enable them again.
  if (chosenProcessing == 1) ChooseTag(ui_->prefConvertOrExtractOptionPopupOutlet, 2);
  if (chosenType != 0) ChooseTag(ui_->prefDestImageTypePopUpButtonOutlet, chosenType);
  if (chosenProcessing != 0) ChooseTag(ui_->prefConvertOrExtractOptionPopupOutlet, chosenProcessing);
  // QTEST compares with the named column of the current row, which is why the expected values are
  // not fetched above.
  QTEST(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), "type");
  QTEST(TagOf(ui_->prefImageColorModelPopUpButtonOutlet), "colour");
  QTEST(ui_->prefResolutionTypePopUpButtonOutlet->isEnabled(), "resolution");
  QTEST(ui_->prefResolutionTypePopUpButtonOutlet->currentText(), "resolutionText");
  QTEST(ItemEnabled(ui_->prefImageColorModelPopUpButtonOutlet, 2), "cmyk");
  QTEST(ItemEnabled(ui_->prefImageColorModelPopUpButtonOutlet, 3), "gray");
  QTEST(ui_->prefWidthTextField->isEnabled(), "size");
  QCOMPARE(ui_->prefSizeFormatTypePopupButton->isEnabled(), ui_->prefWidthTextField->isEnabled());
  // The multi-page TIFF type is never offered in this product.
  auto* view = qobject_cast<QListView*>(ui_->prefDestImageTypePopUpButtonOutlet->view());
  // The entry exists in the combo box and only its row in the list is hidden. If it were missing,
  // findData would give -1, which does not count as hidden, and the check would fail.
  QVERIFY(view->isRowHidden(ui_->prefDestImageTypePopUpButtonOutlet->findData(23)));
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
}

// The eleven values are the ten in the file and the password, which goes to the keyring. The file
// starts with a foreign key, which must survive, and an old password, which must be gone
// afterwards.
void PreferencesTest::applyStoresElevenValuesKeepingOtherKeys() {
  QVERIFY(WritePreferencesFile({{QStringLiteral("SomethingElse"), 7}, {pref::kPassword, QStringLiteral("old")}},
                               kGeneralPreferencesFileFormat));
  delegate_->preferences().Preferences();
  ChooseTag(ui_->prefDestImageTypePopUpButtonOutlet, 7);
  ChooseTag(ui_->prefImageColorModelPopUpButtonOutlet, 3);
  ui_->prefResolutionTypePopUpButtonOutlet->setEditText(QStringLiteral("300"));
  ui_->prefImageQualitySliderOutlet->setValue(55);
  // Typing sends textEdited, which setText alone does not, so one real key stroke comes before the
  // text is set.
  QTest::keyClicks(ui_->prefPasswordTextFieldOutlet, QStringLiteral("x"));
  ui_->prefPasswordTextFieldOutlet->setText(QStringLiteral("secret"));
  ui_->prefCreateSeparateFolderForEachFileOutlet->setChecked(false);
  ui_->prefOverwriteExistingCheckButton->setChecked(true);
  // The unit has to come before the width. The file names no unit, so the tab starts in points; a
  // 640 entered first would be converted as 640 / 72 * 300, about 2667 pixels.
  ChooseTag(ui_->prefSizeFormatTypePopupButton, 2);
  ui_->prefWidthTextField->setText(QStringLiteral("640"));
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
  // 300 dpi asks no question. The answer is armed only to notice an alert that should not come,
  // and the events handled after the click give a late one its chance.
  const auto alert = AnswerNextAlert(QStringLiteral("OK"), 0);
  ui_->applyButtonOutlet->click();
  QCoreApplication::processEvents();
  QVERIFY(!alert->shown);
  QVERIFY(!ui_->applyButtonOutlet->isEnabled());
  // The whole map is compared, so a surplus key fails too: the old password is absent here and
  // must be absent from the file. The slider's 55 is stored as the fraction 0.55, and the empty
  // height as an empty text.
  const QVariantMap expected{{QStringLiteral("SomethingElse"), 7},
                             {pref::kImageType, 7},
                             {pref::kColorModel, 3},
                             {pref::kImageResolutionOption, 300},
                             {pref::kJPEGQuality, 0.55},
                             {pref::kCreateSeparateFolder, false},
                             {pref::kOverWriteExistingFile, true},
                             {pref::kProcessingType, 1},
                             {pref::kInputType, 2},
                             {pref::kWidth, QStringLiteral("640")},
                             {pref::kHeight, QString()}};
  QCOMPARE(GeneralFile(), expected);
  // The password is kept apart from the file, here in memory.
  QCOMPARE(delegate_->preferences().passwordKeyring().password(), QStringLiteral("secret"));
  // The quit save keeps what Apply stored.
  delegate_->options().WriteGeneralPrefOptions();
  const QVariantMap afterQuit = GeneralFile();
  // Only these keys are compared after the quit save; the others it may write are not checked
  // here.
  for (const char* key : {"ColorModel", "OverWriteExistingFile", "ProcessingType", "InputType", "Width", "Height",
                          "SomethingElse"}) {
    QCOMPARE(afterQuit.value(QLatin1String(key)), expected.value(QLatin1String(key)));
  }
  // The keyring belongs to the shared delegate and cleanup only deletes the file, so the password
  // is cleared here, or later tests would find it.
  delegate_->preferences().passwordKeyring().setPassword(QString());
}

// A German user sees and types "21,59"; the file keeps "21.59", which the
// watch folder and every other language read.
void PreferencesTest::sizesShowTheLanguagesDecimalPointAndStoreAPoint() {
  NumberField* fields[] = {ui_->prefWidthTextField, ui_->prefHeightTextField};
  for (NumberField* field : fields) field->setLocale(QLocale(QLocale::German, QLocale::Germany));
  // A failing QCOMPARE returns at once. The guard restores the locale on that path too, since the
  // fields live on in later tests.
  const auto restore = qScopeGuard([&] {
    for (NumberField* field : fields) field->setLocale(QLocale());
  });
  QVERIFY(WritePreferencesFile({{pref::kImageType, 4}, {pref::kInputType, 4}, {pref::kWidth, "21.59"}},
                               kGeneralPreferencesFileFormat));
  QVERIFY(OpenActive());
  QCOMPARE(ui_->prefWidthTextField->text(), QStringLiteral("21,59"));
  ui_->prefHeightTextField->setFocus();
  // The keys arrive one by one, so the field can take the digits and the comma and refuse the "c"
  // and the "m".
  QTest::keyClicks(ui_->prefHeightTextField, QStringLiteral("27,94cm"));
  QCOMPARE(ui_->prefHeightTextField->text(), QStringLiteral("27,94"));
  // Centimetres to millimetres at 200 dpi.
  ChooseTag(ui_->prefSizeFormatTypePopupButton, 5);
  // Ten millimetres to the centimetre: 21.59 becomes 215.90 and 27.94 becomes 279.40, shown with a
  // comma. The resolution plays no part between two units of length.
  QCOMPARE(ui_->prefWidthTextField->text(), QStringLiteral("215,90"));
  QCOMPARE(ui_->prefHeightTextField->text(), QStringLiteral("279,40"));
  ui_->applyButtonOutlet->click();
  QCOMPARE(GeneralFile().value(QLatin1String(pref::kWidth)), QVariant(QStringLiteral("215.90")));
  QCOMPARE(GeneralFile().value(QLatin1String(pref::kHeight)), QVariant(QStringLiteral("279.40")));
  WatchSettings watch;
  // Reads the stored text the way the watch folder does. A comma in the file would not give 215.9
  // here.
  GetConversionSettingsForWatchFolder(GeneralFile(), QString(), &watch);
  QCOMPARE(watch.request.resizeOptions.width, 215.9);
  QCOMPARE(watch.request.resizeOptions.height, 279.4);
}

// 900 dpi makes Apply ask first. Cancel must leave both the file and the enabled Apply button as
// they were, so that the user can correct the value and try again.
void PreferencesTest::applyAtHighResolutionAsksAndCancelStoresNothing() {
  QVERIFY(WritePreferencesFile({{pref::kImageType, 4}}, kGeneralPreferencesFileFormat));
  const QVariantMap before = GeneralFile();
  delegate_->preferences().Preferences();
  ui_->prefResolutionTypePopUpButtonOutlet->setEditText(QStringLiteral("900"));
  // A disabled button ignores click(), so the change is announced before Apply is pressed.
  delegate_->preferences().ChangeInPreferencesControl();
  // Armed before the click that brings up the question, so that the answer is ready when it
  // appears.
  const auto alert = AnswerNextAlert(QStringLiteral("Cancel"));
  ui_->applyButtonOutlet->click();
  QTRY_VERIFY(alert->shown);
  QVERIFY(alert->title.contains(QStringLiteral("900")));
  QCOMPARE(GeneralFile(), before);
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
}

void PreferencesTest::resetThenDoneStoresNothing() {
  // Each value differs from its default (type 7 against 4, 300 dpi against 200, 5 against empty,
  // unit 3 against 6), so showing the defaults cannot be mistaken for showing the file.
  const QVariantMap stored{{pref::kImageType, 7}, {pref::kImageResolutionOption, 300}, {pref::kWidth, "5"},
                           {pref::kInputType, 3}};
  QVERIFY(WritePreferencesFile(stored, kGeneralPreferencesFileFormat));
  delegate_->preferences().Preferences();
  ui_->resetButtonOutlet->click();
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), 4);
  QCOMPARE(TagOf(ui_->prefSizeFormatTypePopupButton), 6);
  QVERIFY(ui_->prefWidthTextField->text().isEmpty());
  // After Reset the controls hold the defaults while the file holds the old values, so there is
  // something to apply. Done closes without storing it.
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
  ui_->doneButtonOutlet->click();
  QVERIFY(!delegate_->preferences().preferencesDialog()->isVisible());
  QCOMPARE(GeneralFile(), stored);
  // The next opening shows the file again.
  delegate_->preferences().Preferences();
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), 7);
  QCOMPARE(ui_->prefWidthTextField->text(), QStringLiteral("5"));
  QCOMPARE(TagOf(ui_->prefSizeFormatTypePopupButton), 3);
}

// Each row holds a value out of range or of the wrong kind, and the columns give what is shown in
// its place. A resolution of 0, of 99999 or stored as the text "300" gives 200; quality 1.5 gives
// 90 percent; type 99 gives 4; unit 12 gives 6; a width of -5 gives an empty field. Keys a row
// leaves out show the same fallbacks.
void PreferencesTest::handEditedValuesShowTheValueUsed_data() {
  QTest::addColumn<QVariantMap>("file");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("resolution");
  QTest::addColumn<int>("percent");
  QTest::addColumn<int>("colour");
  QTest::addColumn<int>("unit");
  QTest::addColumn<QString>("width");
  QTest::newRow("quality 1.5") << QVariantMap{{pref::kJPEGQuality, 1.5}} << 4 << "200" << 90 << 1 << 6 << "";
  QTest::newRow("resolution 0") << QVariantMap{{pref::kImageResolutionOption, 0}} << 4 << "200" << 90 << 1 << 6 << "";
  QTest::newRow("resolution 99999, PNG") << QVariantMap{{pref::kImageResolutionOption, 99999}, {pref::kImageType, 7}}
                                         << 7 << "200" << 90 << 1 << 6 << "";
  QTest::newRow("resolution as text") << QVariantMap{{pref::kImageResolutionOption, "300"}} << 4 << "200" << 90 << 1
                                      << 6 << "";
  QTest::newRow("type 99, colour 9") << QVariantMap{{pref::kImageType, 99}, {pref::kColorModel, 9}} << 4 << "200" << 90
                                     << 1 << 6 << "";
  QTest::newRow("unit 12, negative width")
      << QVariantMap{{pref::kInputType, 12}, {pref::kWidth, "-5"}, {pref::kHeight, "30"}} << 4 << "200" << 90 << 1 << 6
      << "";
}

void PreferencesTest::handEditedValuesShowTheValueUsed() {
  QFETCH(QVariantMap, file);
  QFETCH(int, type);
  QFETCH(QString, resolution);
  QFETCH(int, percent);
  QVERIFY(WritePreferencesFile(file, kGeneralPreferencesFileFormat));
  delegate_->preferences().Preferences();
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), type);
  QCOMPARE(ui_->prefResolutionTypePopUpButtonOutlet->currentText(), resolution);
  QCOMPARE(ui_->prefImageQualitySliderOutlet->value(), percent);
  QTEST(TagOf(ui_->prefImageColorModelPopUpButtonOutlet), "colour");
  QTEST(TagOf(ui_->prefSizeFormatTypePopupButton), "unit");
  QTEST(ui_->prefWidthTextField->text(), "width");
  // The watch folder converts with what the tab shows.
  WatchSettings watch;
  // Passes the raw map and not what the tab made of it, so the watch folder's own handling of the
  // bad values has to reach the same result.
  GetConversionSettingsForWatchFolder(file, QString(), &watch);
  QCOMPARE(CodeOf(watch.request.options.imageType), type);
  QCOMPARE(QString::number(watch.request.options.resolution), resolution);
  // The watch folder's counterpart of the empty width field: no row stores a usable width, -5
  // included.
  QCOMPARE(watch.request.resizeOptions.width, 0.0);
  if (watch.request.resizeEnabled)
    QCOMPARE(int(watch.request.resizeOptions.sizeUnit), TagOf(ui_->prefSizeFormatTypePopupButton));
  // Quality is compared for JPEG, type 4, only. Rounding keeps a product just under 90 from being
  // cut to 89.
  if (type == 4) QCOMPARE(qRound(watch.request.options.compressionQuality * 100), percent);
}

void PreferencesTest::unusableResolutionIsRefused_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("enter");  // else Apply is clicked
  QTest::newRow("empty, Apply") << "" << false;
  QTest::newRow("empty, Enter") << "" << true;
  QTest::newRow("letters, Apply") << "abc" << false;
  QTest::newRow("letters, Enter") << "abc" << true;
  QTest::newRow("0, Apply") << "0" << false;
}

// A resolution that is empty, not a number or zero can be typed, but neither Apply nor Enter may
// store it. The alert quotes the text, which then stays in the field of the open window to be
// corrected.
void PreferencesTest::unusableResolutionIsRefused() {
  QFETCH(QString, text);
  QFETCH(bool, enter);
  QVERIFY(WritePreferencesFile({{pref::kImageType, 4}, {pref::kImageResolutionOption, 300}},
                               kGeneralPreferencesFileFormat));
  const QVariantMap before = GeneralFile();
  QVERIFY(OpenActive());
  QLineEdit* field = ui_->prefResolutionTypePopUpButtonOutlet->lineEdit();
  field->setFocus();
  QTRY_VERIFY(field->hasFocus());
  field->selectAll();
  // For the rows with empty text keyClicks sends nothing, so this key is the edit that empties the
  // field and enables Apply.
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
  // Armed before Enter or the click, either of which brings up the alert.
  const auto alert = AnswerNextAlert(QStringLiteral("OK"));
  if (enter) {
    QTest::keyClick(field, Qt::Key_Return);
  } else {
    QTest::mouseClick(ui_->applyButtonOutlet, Qt::LeftButton);
  }
  QTRY_VERIFY(alert->shown);
  QCOMPARE(alert->title, QStringLiteral("“%1” is not a resolution that can be used.").arg(text));
  QCOMPARE(GeneralFile(), before);
  QCOMPARE(ui_->prefResolutionTypePopUpButtonOutlet->currentText(), text);
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
  QVERIFY(delegate_->preferences().preferencesDialog()->isVisible());
}

// The width is stored as text and the resolution as a number, hence the different kinds of
// QVariant. An invalid one means that the whole file must stay unchanged.
void PreferencesTest::enterInAFieldApplies_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("answer");  // to the high-resolution question; empty when none comes
  QTest::addColumn<QString>("key");
  QTest::addColumn<QVariant>("stored");  // invalid: nothing stored
  QTest::newRow("width") << "prefWidthTextField" << "640" << "" << pref::kWidth << QVariant("640");
  QTest::newRow("resolution 900, Convert") << "resolution" << "900" << "Convert" << pref::kImageResolutionOption
                                           << QVariant(900);
  QTest::newRow("resolution 900, Cancel") << "resolution" << "900" << "Cancel" << pref::kImageResolutionOption
                                          << QVariant();
}

// Enter in a field works as Apply and not as Done: the window stays open. Apply goes off once the
// value is stored and stays on when the question is cancelled.
void PreferencesTest::enterInAFieldApplies() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(QString, answer);
  QFETCH(QString, key);
  QFETCH(QVariant, stored);
  QVERIFY(WritePreferencesFile({{pref::kImageType, 4}}, kGeneralPreferencesFileFormat));
  const QVariantMap before = GeneralFile();
  QVERIFY(OpenActive());
  // "resolution" is not a widget's name: it stands for the line edit inside the editable combo
  // box, while other names are looked up as controls.
  QLineEdit* edit = field == "resolution" ? ui_->prefResolutionTypePopUpButtonOutlet->lineEdit()
                                          : PrefControl<QLineEdit>(*delegate_, field.toLatin1().constData());
  edit->setFocus();
  QTRY_VERIFY(edit->hasFocus());
  edit->selectAll();
  QTest::keyClicks(edit, text);
  // A row without an answer expects no alert, and the comparison of alert->shown below fails if
  // one comes.
  const auto alert = AnswerNextAlert(answer.isEmpty() ? QStringLiteral("OK") : answer, answer.isEmpty() ? 0 : 10000);
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCOMPARE(alert->shown, !answer.isEmpty());
  QVERIFY(delegate_->preferences().preferencesDialog()->isVisible());
  if (stored.isValid()) {
    QCOMPARE(GeneralFile().value(key), stored);
    QVERIFY(!ui_->applyButtonOutlet->isEnabled());
  } else {
    QCOMPARE(GeneralFile(), before);
    QVERIFY(ui_->applyButtonOutlet->isEnabled());
  }
}

void PreferencesTest::controlTabSwitchesTabs() {
  QVERIFY(OpenActive());
  // Starts inside a text field, so the keys must switch tabs even while a field has the focus.
  ui_->prefWidthTextField->setFocus();
  // OpenActive leaves the general tab showing, and each step must land on the other tab, so the
  // keys also wrap round at the ends. Qt reports Shift+Tab as Key_Backtab, which is why the third
  // step uses that key.
  const std::pair<QKeyCombination, QWidget*> steps[] = {
      {Qt::ControlModifier | Qt::Key_Tab, ui_->WatchFolderOptionsSubview},
      {Qt::ControlModifier | Qt::Key_PageDown, ui_->generalOptionsSubview},
      {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab, ui_->WatchFolderOptionsSubview},
      {Qt::ControlModifier | Qt::Key_PageUp, ui_->generalOptionsSubview},
  };
  for (const auto& [keys, tab] : steps) {
    // Asked again at each step, because switching tabs hides the widget that had the focus. If
    // none has it, the dialog takes the key.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) focus = delegate_->preferences().preferencesDialog();
    QTest::keyClick(focus, keys.key(), keys.keyboardModifiers());
    QCOMPARE(ui_->prefTabStack->currentWidget(), tab);
    // Apply belongs to the general tab and is hidden on the other.
    QCOMPARE(ui_->applyButtonOutlet->isVisible(), tab == ui_->generalOptionsSubview);
  }
}

void PreferencesTest::appliedValuesSurviveQuitAndRelaunch() {
  // Colour 3 is never chosen in this test, so finding it at the end shows that the saves kept it
  // from the file.
  QVERIFY(WritePreferencesFile({{pref::kImageType, 4}, {pref::kColorModel, 3}}, kGeneralPreferencesFileFormat));
  // A choice in the main window is a stored default the tab shows.
  ChooseTag(Find<QComboBox>(*delegate_, "destinationImageTypePopUpOutlet"), CodeOf(ImageType::PNG));
  // Polled, as the main window's choice need not be in the file as soon as it is made.
  QTRY_COMPARE(GeneralFile().value(pref::kImageType), QVariant(CodeOf(ImageType::PNG)));
  delegate_->preferences().Preferences();
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), CodeOf(ImageType::PNG));

  ChooseTag(ui_->prefDestImageTypePopUpButtonOutlet, CodeOf(ImageType::TIFF));
  ui_->prefResolutionTypePopUpButtonOutlet->setEditText(QStringLiteral("300"));
  ui_->applyButtonOutlet->click();
  ui_->doneButtonOutlet->click();
  // The main window shows what was applied, so quitting keeps it.
  QCOMPARE(delegate_->options().SelectedImageType(), CodeOf(ImageType::TIFF));
  QCOMPARE(Find<QComboBox>(*delegate_, "imageResolutionPopUpOutlet")->currentText(), QStringLiteral("300"));
  // Does the quit save directly and then destroys the delegate. From there until it is fetched
  // again, ui_ points to a window that is gone.
  delegate_->options().WriteGeneralPrefOptions();
  delegate_.reset();

  const QVariantMap file = GeneralFile();
  QCOMPARE(file.value(pref::kImageType), QVariant(CodeOf(ImageType::TIFF)));
  QCOMPARE(file.value(pref::kImageResolutionOption), QVariant(300));
  QCOMPARE(file.value(pref::kColorModel), QVariant(3));
  // config_ is still the same, so the second delegate starts from the file the first one left.
  delegate_ = std::make_unique<AppDelegate>(TestSettings());
  ui_ = delegate_->preferences().preferencesUi();
  QCOMPARE(delegate_->options().SelectedImageType(), CodeOf(ImageType::TIFF));
  QCOMPARE(Find<QComboBox>(*delegate_, "imageResolutionPopUpOutlet")->currentText(), QStringLiteral("300"));
  delegate_->preferences().Preferences();
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), CodeOf(ImageType::TIFF));
  QCOMPARE(ui_->prefResolutionTypePopUpButtonOutlet->currentText(), QStringLiteral("300"));
  // Launching and opening store nothing by themselves.
  QCOMPARE(GeneralFile(), file);
}

// Supplies main(), which runs the slots above. The moc file is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"
