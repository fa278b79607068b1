// The conversion options panel: which controls each image type and page
// mode enables, the page fields and their steppers, the quality caption,
// the checks before an export, and the options kept between runs.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QtTest>

#include "OptionsTestSupport.h"
#include "desktop/PreferencesFile.h"
#include "widgets/Stepper.h"

using namespace pictavel;
using namespace pictavel::test;

// The tests share one AppDelegate, whose options init() resets. QtTest runs the functions in the
// order they are declared, so moving one also changes when it runs.
class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // One window for the checks: alerts are refused once a window has gone
  // (it answers every alert of a quitting program), so the launch tests,
  // which make windows of their own, come last.
  void initTestCase() {
    // Has to exist before the delegate, which reads the stored options as it is made.
    // cleanupTestCase() takes the two down in the opposite order.
    config_ = std::make_unique<TemporaryConfig>();
    delegate_ = std::make_unique<AppDelegate>(AppSettings{});
    delegate_->window()->show();
    // Several tests look at the keyboard focus, which a widget reports only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
  }
  // QtTest calls this before each data row as well as before each plain test, so no row depends on
  // what the one before it left in the panel.
  void init() { ResetOptions(*delegate_); }
  void cleanupTestCase() {
    delegate_.reset();
    config_.reset();
  }

  void enablingByImageType_data();
  void enablingByImageType();
  void pageModes_data();
  void pageModes();
  void pageFieldsFollowTheirSteppers_data();
  void pageFieldsFollowTheirSteppers();
  void qualityCaption_data();
  void qualityCaption();
  void pageRangeCheck_data();
  void pageRangeCheck();
  void resolutionCheck_data();
  void resolutionCheck();
  void resolutionCheckRefusesText();
  void quitStoresTheFourOptionsAndKeepsTheOtherKeys();
  void launchRestoresStoredOptions_data();
  void launchRestoresStoredOptions();
  void settingsFileFollowsTheBundleIdentifier();

 private:
  template <typename T>
  T* Control(const char* name) {
    // Looks the control up in the present delegate_ at each call. The launch tests replace the
    // delegate, so a pointer kept from before would dangle there.
    return Find<T>(*delegate_, name);
  }

  std::unique_ptr<TemporaryConfig> config_;
  std::unique_ptr<AppDelegate> delegate_;
};

void OptionsTest::enablingByImageType_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<bool>("resolution");
  // Resolution and quality are enabled independently: JPEG has both, JPEG 2000 just the quality,
  // PNG just the resolution and GIF neither.
  QTest::addColumn<bool>("quality");
  QTest::newRow("Photoshop") << 1 << true << false;
  QTest::newRow("GIF") << 2 << false << false;
  QTest::newRow("JPEG 2000") << 3 << false << true;
  QTest::newRow("JPEG") << 4 << true << true;
  QTest::newRow("Apple icon") << 6 << false << false;
  QTest::newRow("PNG") << 7 << true << false;
  QTest::newRow("TIFF") << 10 << true << false;
  QTest::newRow("CMYK TIFF") << 13 << true << false;
  // A code that stands for no image type has to leave both groups disabled.
  QTest::newRow("tag outside the codes") << 24 << false << false;
}

void OptionsTest::enablingByImageType() {
  QFETCH(int, type);
  QFETCH(bool, resolution);
  QFETCH(bool, quality);
  // From the opposite state, so that every control has to change.
  SelectImageType(*delegate_, resolution ? CodeOf(ImageType::GIF) : CodeOf(ImageType::JPEG));
  SelectImageType(*delegate_, type);
  for (const char* name : {"imageResolutionPopUpOutlet", "resolutionStaticText", "resolutionDpiStaticText"}) {
    QVERIFY2(Control<QWidget>(name)->isEnabled() == resolution, name);
  }
  // The names are matched as strings at run time, so their spelling has to follow the form's
  // object names exactly; the compiler does not notice a difference.
  for (const char* name : {"imageCompressionQuaitySliderOutlet", "imageCompressionQuaityLabelOutlet",
                           "imageCompressionLeastQuaityEditFieldOutlet", "imageCompressionMediumQuaityEditFieldOutlet",
                           "imageCompressionLosseessQuaityEditFieldOutlet"}) {
    QVERIFY2(Control<QWidget>(name)->isEnabled() == quality, name);
  }
}

void OptionsTest::pageModes_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("first");
  QTest::addColumn<bool>("last");
  QTest::newRow("all pages") << 0 << false << false;
  QTest::newRow("single page") << 1 << true << false;
  QTest::newRow("page range") << 2 << true << true;
}

void OptionsTest::pageModes() {
  QFETCH(int, mode);
  QFETCH(bool, first);
  QFETCH(bool, last);
  // Starts from a different mode than the one tested, so that the second call is a real change:
  // "all pages" starts from the range, the other two from "all pages".
  SetPages(*delegate_, mode == 0 ? 2 : 0);
  SetPages(*delegate_, mode);
  for (const char* name : {"pageRangeStartTextFieldOutlet", "pageRangeStartStepperOutlet", "pageFromStaticTextOutlet"}) {
    QVERIFY2(Control<QWidget>(name)->isEnabled() == first, name);
  }
  for (const char* name : {"pageRangeEndTextFieldOutlet", "pageRangeEndStepperOutlet", "pageToStaticTextOutlet"}) {
    QVERIFY2(Control<QWidget>(name)->isEnabled() == last, name);
  }
  // Polled, as the focus may arrive through the event loop. With all pages chosen the field is
  // disabled and cannot take it.
  if (first) QTRY_VERIFY(Control<QWidget>("pageRangeStartTextFieldOutlet")->hasFocus());
}

void OptionsTest::pageFieldsFollowTheirSteppers_data() {
  QTest::addColumn<int>("first");
  QTest::addColumn<int>("last");
  QTest::addColumn<QString>("action");  // type or paste into a field, or step a stepper
  QTest::addColumn<QString>("argument");
  QTest::addColumn<QList<int>>("expected");  // first field, first stepper, last field, last stepper
  QTest::newRow("typing 7 in the first pushes the last") << 1 << 5 << "typeFirst" << "7" << QList<int>{7, 7, 7, 7};
  // Typing in the last field does not move the first, so 5 to 3 is let through here;
  // pageRangeCheck() shows that such a range is refused before an export.
  QTest::newRow("typing 3 in the last leaves the first") << 5 << 9 << "typeLast" << "3" << QList<int>{5, 5, 3, 3};
  // The last stepper goes from 4 to 3, which is below the first page 5, so the first field and its
  // stepper come down to 3 as well. Typing in the last field has no such effect.
  QTest::newRow("stepping the last below the first pulls it")
      << 5 << 4 << "stepLast" << "-1" << QList<int>{3, 3, 3, 3};
  QTest::newRow("stepping the first above the last pushes it")
      << 5 << 5 << "stepFirst" << "1" << QList<int>{6, 6, 6, 6};
  // 100000 is more than the stepper takes, so the field falls back to the 5 the stepper still
  // holds and the other pair is left alone.
  QTest::newRow("100000 in the first returns to its stepper")
      << 5 << 9 << "pasteFirst" << "100000" << QList<int>{5, 5, 9, 9};
  QTest::newRow("100000 in the last returns to its stepper")
      << 2 << 9 << "pasteLast" << "100000" << QList<int>{2, 2, 9, 9};
}

void OptionsTest::pageFieldsFollowTheirSteppers() {
  QFETCH(int, first);
  QFETCH(int, last);
  QFETCH(QString, action);
  QFETCH(QString, argument);
  QFETCH(QList<int>, expected);
  SetPages(*delegate_, 2, QString::number(first), QString::number(last));
  auto* firstField = Control<QLineEdit>("pageRangeStartTextFieldOutlet");
  auto* lastField = Control<QLineEdit>("pageRangeEndTextFieldOutlet");
  auto* firstStepper = Control<Stepper>("pageRangeStartStepperOutlet");
  auto* lastStepper = Control<Stepper>("pageRangeEndStepperOutlet");
  // The steppers get the row's numbers as well as the fields, since the step rows count from the
  // stepper's value: 4 and a step of -1 give the expected 3.
  firstStepper->setValue(first);
  lastStepper->setValue(last);

  // An action is a verb and a target, such as "pasteFirst": the ending picks the field and the
  // beginning says what is done with it.
  QLineEdit* field = action.endsWith(u"First") ? firstField : lastField;
  if (action.startsWith(u"step")) {
    (action == u"stepFirst" ? firstStepper : lastStepper)->stepBy(argument.toInt());
  } else {
    field->setFocus();
    // The input has to replace the page shown; without the selection a 7 would be added to the 1
    // already there.
    field->selectAll();
    if (action.startsWith(u"paste")) {
      // Pasted so that 100000 arrives as one change. Typed, it would pass through 1, 10, 100 and
      // so on, and those would move the stepper away from the 5 it should return to.
      QGuiApplication::clipboard()->setText(argument);
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(field, argument);
    }
  }
  // An empty field reads as 0 here, which no row expects, so it shows up as a failure.
  const QList<int> shown{firstField->text().toInt(), firstStepper->value(), lastField->text().toInt(),
                         lastStepper->value()};
  QCOMPARE(shown, expected);
}

void OptionsTest::qualityCaption_data() {
  QTest::addColumn<double>("quality");
  QTest::addColumn<QString>("caption");
  // In binary floating point 0.29 * 100 is slightly below 29, and the caption cuts off the
  // fraction instead of rounding. Rounding it would give 29 and break this row.
  QTest::newRow("0.29 truncates to 28") << 0.29 << "Quality (28%):";
  QTest::newRow("0.5") << 0.5 << "Quality (50%):";
  QTest::newRow("1.0") << 1.0 << "Quality (100%):";
  QTest::newRow("0") << 0.0 << "Quality (0%):";
}

void OptionsTest::qualityCaption() {
  QFETCH(double, quality);
  QFETCH(QString, caption);
  SetQuality(*delegate_, quality);
  QCOMPARE(Control<QLabel>("imageCompressionQuaityLabelOutlet")->text(), caption);
}

void OptionsTest::pageRangeCheck_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  // Also names the field at fault: the first if its page is below 1 or missing, the last if it is
  // below 1 or comes before the first.
  QTest::addColumn<QString>("focus");  // empty: the check passes
  QTest::newRow("5 to 3") << 2 << "5" << "3" << "pageRangeEndTextFieldOutlet";
  QTest::newRow("0 to 3") << 2 << "0" << "3" << "pageRangeStartTextFieldOutlet";
  QTest::newRow("3 to 0") << 2 << "3" << "0" << "pageRangeEndTextFieldOutlet";
  QTest::newRow("empty first") << 2 << "" << "3" << "pageRangeStartTextFieldOutlet";
  QTest::newRow("2 to 2") << 2 << "2" << "2" << "";
  QTest::newRow("single page 0 is left to the run") << 1 << "0" << "0" << "";
  QTest::newRow("all pages, fields ignored") << 0 << "9" << "1" << "";
}

void OptionsTest::pageRangeCheck() {
  QFETCH(int, mode);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, focus);
  // The focus stays in the page fields: leaving a field raises a page
  // below 1 to 1.
  SetPages(*delegate_, mode, first, last);
  // Set up before the check is called, as the alert appears during that call and has to find its
  // answer waiting. Rows that pass expect no alert and give 0 as the second argument.
  const auto alert = AnswerNextAlert(QStringLiteral("OK"), focus.isEmpty() ? 0 : 10000);
  const bool valid = delegate_->options().ISExportOptionValid();
  // Lets pending events run before looking at alert->shown, so that an alert arriving late is not
  // missed.
  QCoreApplication::processEvents();
  QCOMPARE(valid, focus.isEmpty());
  QCOMPARE(alert->shown, !valid);
  if (valid) return;
  QCOMPARE(alert->title, QStringLiteral("The page range is not valid."));
  QCOMPARE(alert->buttons, QStringList{"OK"});
  // The focus is polled because it may move only after the alert has closed.
  QTRY_VERIFY(Find<QWidget>(*delegate_, focus.toLatin1().constData())->hasFocus());
}

void OptionsTest::resolutionCheck_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("answer");   // button pressed on the alert, empty when none comes
  QTest::addColumn<QString>("title");    // the alert's title
  QTest::addColumn<bool>("valid");
  const QString high = QStringLiteral("A resolution of %1 dpi is very high.");
  const QString invalid = QStringLiteral("“%1” is not a resolution that can be used.");
  // The rows sit on the limits: 1 to 800 passes quietly, 801 to 4608 asks first, and 0 or anything
  // from 4609 up is refused.
  QTest::newRow("800 quietly") << 4 << "800" << "" << "" << true;
  QTest::newRow("1 quietly") << 7 << "1" << "" << "" << true;
  // In the range that asks, the answer decides: Convert makes the options valid, Cancel does not,
  // although the number is the user's to choose.
  QTest::newRow("801 asks, Convert") << 4 << "801" << "Convert" << high.arg(801) << true;
  QTest::newRow("4608 asks, Cancel") << 4 << "4608" << "Cancel" << high.arg(4608) << false;
  QTest::newRow("4609 refused") << 4 << "4609" << "OK" << invalid.arg("4609") << false;
  QTest::newRow("0 refused") << 4 << "0" << "OK" << invalid.arg("0") << false;
  QTest::newRow("empty refused, title with the empty text") << 4 << "" << "OK" << invalid.arg("") << false;
  // Image types without a resolution leave the control disabled, and its text is then not looked
  // at, not even a 0 or an empty one.
  QTest::newRow("GIF: disabled control not checked") << 2 << "0" << "" << "" << true;
  QTest::newRow("icon: disabled control not checked") << 6 << "" << "" << "" << true;
  QTest::newRow("CMYK TIFF: control checked") << 13 << "9000" << "OK" << invalid.arg("9000") << false;
}

void OptionsTest::resolutionCheck() {
  QFETCH(int, type);
  QFETCH(QString, text);
  QFETCH(QString, answer);
  QFETCH(QString, title);
  QFETCH(bool, valid);
  // The focus first leaves the control: ending an edit there raises a
  // value below 1 to 1.
  Control<QWidget>("destinationImageTypePopUpOutlet")->setFocus();
  SelectImageType(*delegate_, type);
  SetResolutionText(*delegate_, text);
  auto* control = Control<QComboBox>("imageResolutionPopUpOutlet");
  // Makes sure that the control still holds the row's text, such as 0 or nothing, and that the
  // check below really meets that value.
  QCOMPARE(control->currentText(), text);
  const auto alert = AnswerNextAlert(answer.isEmpty() ? QStringLiteral("OK") : answer, answer.isEmpty() ? 0 : 10000);
  QCOMPARE(delegate_->options().CheckConvertOptionsAreValid(control), valid);
  QCoreApplication::processEvents();
  QCOMPARE(alert->shown, !answer.isEmpty());
  if (answer.isEmpty()) return;
  QCOMPARE(alert->title, title);
  // After a refusal the control holds the focus and what was typed.
  if (!valid) QTRY_VERIFY(control->hasFocus() || control->lineEdit()->hasFocus());
  QCOMPARE(control->currentText(), text);
}

// A text that holds no number is refused with the text as typed.
void OptionsTest::resolutionCheckRefusesText() {
  // A plain QLineEdit does no cleaning, so the letters reach the check as they are. It lives on
  // the stack and leaves its parent window when the test ends.
  QLineEdit control(QStringLiteral("abc"), delegate_->window());
  const auto alert = AnswerNextAlert(QStringLiteral("OK"));
  QVERIFY(!delegate_->options().CheckConvertOptionsAreValid(&control));
  QCOMPARE(alert->title, QStringLiteral("“abc” is not a resolution that can be used."));
}

void OptionsTest::quitStoresTheFourOptionsAndKeepsTheOtherKeys() {
  // The file starts with one key the panel does not own, a password, and an image type of 4 that
  // has to be replaced by 7.
  QVERIFY(WritePreferencesFile({{pref::kOverWriteExistingFile, true}, {pref::kPassword, "x"}, {pref::kImageType, 4}},
                               kGeneralPreferencesFileFormat));
  Control<QCheckBox>("createSeparateFolderForEachFileButtonOutlet")->setChecked(false);
  SelectImageType(*delegate_, CodeOf(ImageType::PNG));
  SetQuality(*delegate_, 0.29);
  SetResolutionText(*delegate_, QStringLiteral("300"));
  // Calls the writing step directly, without quitting, because the later tests still need the
  // program running.
  delegate_->options().WriteGeneralPrefOptions();
  // The four keys take the window's values; the others stay, except a
  // password, which never belongs in the file.
  const QVariantMap expected{{pref::kCreateSeparateFolder, false},
                             {pref::kImageType, 7},
                             {pref::kJPEGQuality, 0.29},
                             {pref::kImageResolutionOption, 300},
                             {pref::kOverWriteExistingFile, true}};
  // A file that cannot be read becomes an empty map, which fails the comparison instead of using a
  // missing value.
  QCOMPARE(ReadPreferencesFile(kGeneralPreferencesFileFormat).value_or(QVariantMap{}), expected);
}

void OptionsTest::launchRestoresStoredOptions_data() {
  QTest::addColumn<QVariantMap>("file");  // empty: no file
  QTest::addColumn<bool>("separate");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("resolution");
  const QString quality90 = QStringLiteral("Quality (90%):");
  QTest::newRow("no file: the layout's values") << QVariantMap{} << true << 4 << quality90 << "200";
  QTest::newRow("all four") << QVariantMap{{pref::kCreateSeparateFolder, false}, {pref::kImageType, 7},
                                           {pref::kJPEGQuality, 0.5}, {pref::kImageResolutionOption, 300}}
                            << false << 7 << "Quality (50%):" << "300";
  // Each value falls back by itself: the quality 1.5 is replaced by 0.9 while the stored type 10
  // is still used.
  QTest::newRow("quality outside 0..1 gives 0.9, no resolution the fourth entry")
      << QVariantMap{{pref::kJPEGQuality, 1.5}, {pref::kImageType, 10}} << true << 10 << quality90 << "200";
  // A resolution no conversion would use shows the 200 used in its place.
  QTest::newRow("resolution stored as 0 shows 200") << QVariantMap{{pref::kImageResolutionOption, 0}} << true << 4
                                                    << quality90 << "200";
  QTest::newRow("resolution stored as 99999 shows 200")
      << QVariantMap{{pref::kImageResolutionOption, 99999}} << true << 4 << quality90 << "200";
  QTest::newRow("type not offered here: JPEG") << QVariantMap{{pref::kImageType, 23}} << true << 4 << quality90
                                               << "200";
}

void OptionsTest::launchRestoresStoredOptions() {
  QFETCH(QVariantMap, file);
  QFETCH(bool, separate);
  QFETCH(int, type);
  QFETCH(QString, caption);
  QFETCH(QString, resolution);
  // Removes what an earlier test or row has written, so that the row with an empty map really
  // starts without a file.
  QFile::remove(PreferencesFilePath(kGeneralPreferencesFileFormat));
  if (!file.isEmpty()) QVERIFY(WritePreferencesFile(file, kGeneralPreferencesFileFormat));
  // The old delegate goes before the new one is made, so two do not exist at once. The file has to
  // be written by then, since making the delegate is what reads it.
  delegate_.reset();
  delegate_ = std::make_unique<AppDelegate>(AppSettings{});
  QCOMPARE(Control<QCheckBox>("createSeparateFolderForEachFileButtonOutlet")->isChecked(), separate);
  QCOMPARE(delegate_->options().SelectedImageType(), type);
  QCOMPARE(Control<QLabel>("imageCompressionQuaityLabelOutlet")->text(), caption);
  QCOMPARE(Control<QComboBox>("imageResolutionPopUpOutlet")->currentText(), resolution);
  // The stored type's enabling is applied at launch.
  QCOMPARE(Control<QWidget>("imageCompressionQuaitySliderOutlet")->isEnabled(), type == 4);
}

void OptionsTest::settingsFileFollowsTheBundleIdentifier() {
  AppSettings settings;
  settings.bundleIdentifier = QStringLiteral("org.example.Other");
  // Set just long enough to write the file under the other identifier, then cleared, so that the
  // delegate has to take the identifier from its settings.
  SetBundleIdentifier(settings.bundleIdentifier);
  QVERIFY(WritePreferencesFile({{pref::kImageType, 7}}, kGeneralPreferencesFileFormat));
  SetBundleIdentifier(QString());
  delegate_.reset();
  delegate_ = std::make_unique<AppDelegate>(settings);
  // Read and then cleared before the comparisons, because a failing QCOMPARE returns at once and
  // would leave the identifier set for the whole process.
  const QString used = BundleIdentifier();
  SetBundleIdentifier(QString());
  QCOMPARE(used, settings.bundleIdentifier);
  // Without a stored file the type would be 4, so the 7 shows that the file of the other
  // identifier was read.
  QCOMPARE(delegate_->options().SelectedImageType(), 7);
}

QTEST_MAIN(OptionsTest)
#include "tst_options.moc"
