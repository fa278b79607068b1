// The preferences window's general tab: what it shows, how its controls
// enable one another, the unit conversion, and what Apply, Reset and Done
// store.
#include <QListView>
#include <QShortcut>
#include <QStackedWidget>
#include <QtTest>

#include "PasswordKeyring.h"
#include "PreferencesTestSupport.h"
#include "ui_MainWindow.h"

using namespace pictavel;
using namespace pictavel::test;

class PreferencesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    config_ = std::make_unique<TemporaryConfig>();
    delegate_ = std::make_unique<AppDelegate>(TestSettings());
    delegate_->window()->show();
    QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
    ui_ = delegate_->preferencesUi();
  }
  void cleanup() {
    delegate_->preferencesDialog()->hide();
    QFile::remove(PreferencesFilePath(kGeneralPreferencesFileFormat));
  }
  void cleanupTestCase() {
    delegate_.reset();
    config_.reset();
  }

  void firstLaunchShowsTheDefaults();
  void openedByHiddenCommandsAndTheirShortcuts();
  void unitChange_data();
  void unitChange();
  void enablingByTypeAndProcessing_data();
  void enablingByTypeAndProcessing();
  void applyStoresElevenValuesKeepingOtherKeys();
  void applyAtHighResolutionAsksAndCancelStoresNothing();
  void resetThenDoneStoresNothing();

 private:
  std::unique_ptr<TemporaryConfig> config_;
  std::unique_ptr<AppDelegate> delegate_;
  Ui::PreferencesWindow* ui_ = nullptr;
};

void PreferencesTest::firstLaunchShowsTheDefaults() {
  QVERIFY(!QFile::exists(PreferencesFilePath(kGeneralPreferencesFileFormat)));
  delegate_->Preferences();
  QVERIFY(delegate_->preferencesDialog()->isVisible());
  QCOMPARE(delegate_->preferencesDialog()->windowModality(), Qt::WindowModal);
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), 4);
  QCOMPARE(TagOf(ui_->prefImageColorModelPopUpButtonOutlet), 1);
  QCOMPARE(ui_->prefResolutionTypePopUpButtonOutlet->currentText(), QStringLiteral("200"));
  QCOMPARE(ui_->prefImageQualityStaticTextOutlet->text(), QStringLiteral("Image Quality (80%):"));
  QVERIFY(ui_->prefCreateSeparateFolderForEachFileOutlet->isChecked());
  QVERIFY(!ui_->prefOverwriteExistingCheckButton->isChecked());
  QCOMPARE(TagOf(ui_->prefConvertOrExtractOptionPopupOutlet), 1);
  QCOMPARE(TagOf(ui_->prefSizeFormatTypePopupButton), 6);
  QVERIFY(ui_->prefWidthTextField->text().isEmpty());
  QVERIFY(ui_->prefHeightTextField->text().isEmpty());
  QVERIFY(ui_->prefPasswordTextFieldOutlet->text().isEmpty());
  // Without a keyring the window says how long the password lasts.
  QVERIFY(!ui_->prefPasswordKeyringNote->isHidden());
  // Opening alone stores nothing.
  QVERIFY(!QFile::exists(PreferencesFilePath(kGeneralPreferencesFileFormat)));
}

void PreferencesTest::openedByHiddenCommandsAndTheirShortcuts() {
  auto* ui = delegate_->mainWindowUi();
  for (QAction* hidden : {ui->preferencesMenuItemOutlet, ui->generalSettingMenuItemOutlet,
                          ui->watchFolderOptionMenuItemOutlet}) {
    QVERIFY(!hidden->isVisible());
  }
  QWidget* window = delegate_->window();
  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
  QTRY_VERIFY(delegate_->preferencesDialog()->isVisible());
  ui_->doneButtonOutlet->click();
  QVERIFY(!delegate_->preferencesDialog()->isVisible());
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);

  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
  QTRY_VERIFY(delegate_->preferencesDialog()->isVisible());
  QCOMPARE(ui_->prefTabStack->currentWidget(), ui_->WatchFolderOptionsSubview);
  QVERIFY(ui_->watchFolderOptionsToolbarItem->isChecked());
  // The tool bar switches back.
  ui_->generalOptionsToolbarItem->trigger();
  QCOMPARE(ui_->prefTabStack->currentWidget(), ui_->generalOptionsSubview);
}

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
  QVERIFY(WritePreferencesFile({{pref::kImageResolutionOption, 300}, {pref::kInputType, from},
                                {pref::kWidth, width}, {pref::kImageType, 4}},
                               kGeneralPreferencesFileFormat));
  delegate_->Preferences();
  ui_->applyButtonOutlet->setEnabled(false);
  QCOMPARE(delegate_->currentPrefSizeFormatType, from);
  ChooseTag(ui_->prefSizeFormatTypePopupButton, to);
  QCOMPARE(ui_->prefWidthTextField->text(), expected);
  // The empty height stays empty.
  QVERIFY(ui_->prefHeightTextField->text().isEmpty());
  QCOMPARE(delegate_->currentPrefSizeFormatType, to);
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
}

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
  QTest::newRow("extract: multi-page TIFF becomes TIFF") << 23 << 1 << 0 << 2 << 10 << 1 << false << "250" << true
                                                         << true << false;
  QTest::newRow("convert again after extract") << 4 << 1 << 0 << 1 << 4 << 1 << true << "250" << true << true
                                               << true;
}

void PreferencesTest::enablingByTypeAndProcessing() {
  QFETCH(int, storedType);
  QFETCH(int, storedColour);
  QFETCH(int, chosenType);
  QFETCH(int, chosenProcessing);
  QVERIFY(WritePreferencesFile({{pref::kImageType, storedType}, {pref::kColorModel, storedColour},
                                {pref::kImageResolutionOption, 250}, {pref::kProcessingType, 1}},
                               kGeneralPreferencesFileFormat));
  delegate_->Preferences();
  ui_->applyButtonOutlet->setEnabled(false);
  if (chosenProcessing == 1) ChooseTag(ui_->prefConvertOrExtractOptionPopupOutlet, 2);
  if (chosenType != 0) ChooseTag(ui_->prefDestImageTypePopUpButtonOutlet, chosenType);
  if (chosenProcessing != 0) ChooseTag(ui_->prefConvertOrExtractOptionPopupOutlet, chosenProcessing);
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
  QVERIFY(view->isRowHidden(ui_->prefDestImageTypePopUpButtonOutlet->findData(23)));
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
}

void PreferencesTest::applyStoresElevenValuesKeepingOtherKeys() {
  QVERIFY(WritePreferencesFile({{QStringLiteral("SomethingElse"), 7}, {pref::kPassword, QStringLiteral("old")}},
                               kGeneralPreferencesFileFormat));
  delegate_->Preferences();
  ChooseTag(ui_->prefDestImageTypePopUpButtonOutlet, 7);
  ChooseTag(ui_->prefImageColorModelPopUpButtonOutlet, 3);
  ui_->prefResolutionTypePopUpButtonOutlet->setEditText(QStringLiteral("300"));
  ui_->prefImageQualitySliderOutlet->setValue(55);
  QTest::keyClicks(ui_->prefPasswordTextFieldOutlet, QStringLiteral("x"));
  ui_->prefPasswordTextFieldOutlet->setText(QStringLiteral("secret"));
  ui_->prefCreateSeparateFolderForEachFileOutlet->setChecked(false);
  ui_->prefOverwriteExistingCheckButton->setChecked(true);
  ChooseTag(ui_->prefSizeFormatTypePopupButton, 2);
  ui_->prefWidthTextField->setText(QStringLiteral("640"));
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
  const auto alert = AnswerNextAlert(QStringLiteral("OK"), 0);
  ui_->applyButtonOutlet->click();
  QCoreApplication::processEvents();
  QVERIFY(!alert->shown);
  QVERIFY(!ui_->applyButtonOutlet->isEnabled());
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
  QCOMPARE(delegate_->passwordKeyring().password(), QStringLiteral("secret"));
  // The quit save keeps what Apply stored.
  delegate_->WriteGeneralPrefOptions();
  const QVariantMap afterQuit = GeneralFile();
  for (const char* key : {"ColorModel", "OverWriteExistingFile", "ProcessingType", "InputType", "Width", "Height",
                          "SomethingElse"}) {
    QCOMPARE(afterQuit.value(QLatin1String(key)), expected.value(QLatin1String(key)));
  }
  delegate_->passwordKeyring().setPassword(QString());
}

void PreferencesTest::applyAtHighResolutionAsksAndCancelStoresNothing() {
  QVERIFY(WritePreferencesFile({{pref::kImageType, 4}}, kGeneralPreferencesFileFormat));
  const QVariantMap before = GeneralFile();
  delegate_->Preferences();
  ui_->prefResolutionTypePopUpButtonOutlet->setEditText(QStringLiteral("900"));
  delegate_->ChangeInPreferencesControl();
  const auto alert = AnswerNextAlert(QStringLiteral("Cancel"));
  ui_->applyButtonOutlet->click();
  QTRY_VERIFY(alert->shown);
  QVERIFY(alert->title.contains(QStringLiteral("900")));
  QCOMPARE(GeneralFile(), before);
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
}

void PreferencesTest::resetThenDoneStoresNothing() {
  const QVariantMap stored{{pref::kImageType, 7}, {pref::kImageResolutionOption, 300}, {pref::kWidth, "5"},
                           {pref::kInputType, 3}};
  QVERIFY(WritePreferencesFile(stored, kGeneralPreferencesFileFormat));
  delegate_->Preferences();
  ui_->resetButtonOutlet->click();
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), 4);
  QCOMPARE(TagOf(ui_->prefSizeFormatTypePopupButton), 6);
  QVERIFY(ui_->prefWidthTextField->text().isEmpty());
  QVERIFY(ui_->applyButtonOutlet->isEnabled());
  ui_->doneButtonOutlet->click();
  QVERIFY(!delegate_->preferencesDialog()->isVisible());
  QCOMPARE(GeneralFile(), stored);
  // The next opening shows the file again.
  delegate_->Preferences();
  QCOMPARE(TagOf(ui_->prefDestImageTypePopUpButtonOutlet), 7);
  QCOMPARE(ui_->prefWidthTextField->text(), QStringLiteral("5"));
  QCOMPARE(TagOf(ui_->prefSizeFormatTypePopupButton), 3);
}

QTEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"
