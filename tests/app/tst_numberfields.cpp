// The validated number fields, driven as a user drives them: typing and
// pasting into a shown window, then leaving the field with Tab.
#include "widgets/NumberFields.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <limits>
#include <map>

using namespace pictavel;

namespace {

// Makes a new, unparented widget for the class named in a test row; FieldWindow's layout then
// gives it an owner. A name missing from the map makes at() throw, so a misspelt row fails instead
// of testing nothing.
QWidget* MakeField(const QString& member) {
  static const std::map<QString, std::function<QWidget*()>> factories{
      {"WholeNumberField", [] { return new WholeNumberField; }},
      {"NumberField", [] { return new NumberField; }},
      {"ZeroCountNumberField", [] { return new ZeroCountNumberField; }},
      {"StartDigitNumberField", [] { return new StartDigitNumberField; }},
      {"PageCountNumberField", [] { return new PageCountNumberField; }},
      {"FileSizeNumberField", [] { return new FileSizeNumberField; }},
      {"FontSizeNumberField", [] { return new FontSizeNumberField; }},
      {"RotationAngleNumberField", [] { return new RotationAngleNumberField; }},
      {"ShadowBlurNumberField", [] { return new ShadowBlurNumberField; }},
      {"ShadowXOffsetNumberField", [] { return new ShadowXOffsetNumberField; }},
      {"ShadowYOffsetNumberField", [] { return new ShadowYOffsetNumberField; }},
      {"PDFScaleNumberField", [] { return new PDFScaleNumberField; }},
      {"CharSpaceField", [] { return new CharSpaceField; }},
      {"PageRangeNumberField", [] { return new PageRangeNumberField; }},
      {"ResolutionComboBox",
       [] {
         auto* box = new ResolutionComboBox;
         // QComboBox selects the first entry added to an empty box, so the text may start as 72
         // until the test sets its own initial text.
         box->addItems({"72", "150", "200", "300", "600"});
         return box;
       }},
      {"ScaleComboBox",
       [] {
         auto* box = new ScaleComboBox;
         box->addItems({"50%", "100%", "200%"});
         return box;
       }},
  };
  return factories.at(member)();
}

// Combo boxes are tried first. Whatever else is passed has to be a QLineEdit, as the second cast
// is used without a check.
QString TextOf(QWidget* field) {
  if (auto* box = qobject_cast<QComboBox*>(field)) return box->currentText();
  return qobject_cast<QLineEdit*>(field)->text();
}

void SetTextOf(QWidget* field, const QString& text) {
  if (auto* box = qobject_cast<QComboBox*>(field)) {
    // Changes the edited text without choosing an entry, which is the combo box's counterpart to
    // setText().
    box->setEditText(text);
  } else {
    qobject_cast<QLineEdit*>(field)->setText(text);
  }
}

// A field beside a plain line edit that takes the focus when editing ends.
struct FieldWindow {
  // The layout makes both widgets children of the window, which deletes them with itself, so
  // EDITED has to come from new. It is added before NEXT, and Tab therefore leads from the one to
  // the other.
  explicit FieldWindow(QWidget* edited) : field(edited) {
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(edited);
    layout->addWidget(next);
    window.show();
    window.activateWindow();
  }
  bool focusField() {
    // A widget in an inactive window does not report the focus, so activation is awaited first.
    // The result goes to QVERIFY, which stops a test whose keys would reach nothing.
    if (!QTest::qWaitForWindowActive(&window)) return false;
    // Given a Tab reason, QLineEdit would select its text and the first key typed would replace
    // it; this reason leaves the selection alone.
    field->setFocus(Qt::OtherFocusReason);
    return field->hasFocus();
  }
  QWidget window;
  QWidget* field;
  // The initializer runs before the constructor's body, so the widget exists when it is added to
  // the layout.
  QLineEdit* next = new QLineEdit;
};

}  // namespace

// The test functions share no fields. Those that need the keyboard build a FieldWindow of their
// own, so they do not depend on one another's order.
class NumberFieldsTest : public QObject {
  Q_OBJECT
 private slots:
  void cleaning_data();
  void cleaning();
  void ownerHearsOnlyCleanedText();
  void programmaticChangesAreCleaned();
  void returnEndsEditing();
  void numericReading_data();
  void numericReading();
  void numberTextHasAPointInEveryLanguage();
};

// "\b" types Backspace. Pasted inputs arrive as one change, typed ones one
// character at a time, which is why "-3" or "3o0" must be pasted to be seen
// whole by the field.
void NumberFieldsTest::cleaning_data() {
  QTest::addColumn<QString>("member");
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QString>("input");
  QTest::addColumn<bool>("paste");
  // Each row is checked twice: "whileEditing" right after the input, "afterEnd" once Tab has left
  // the field. Many rules differ between the two moments.
  QTest::addColumn<QString>("whileEditing");
  QTest::addColumn<QString>("afterEnd");
  QTest::addColumn<QString>("language");  // the field's locale; empty: the default (English)

  // The texts go through fromUtf8() because some rows hold characters outside ASCII, such as the
  // degree sign. The values have to be streamed in the order of the columns above.
  auto rowIn = [](const char* language, const char* name, const char* member, const char* initial,
                  const char* input, bool paste, const char* whileEditing, const char* afterEnd) {
    QTest::newRow(name) << QString(member) << QString::fromUtf8(initial) << QString::fromUtf8(input) << paste
                        << QString::fromUtf8(whileEditing) << QString::fromUtf8(afterEnd) << QString(language);
  };
  auto row = [rowIn](const char* name, const char* member, const char* initial, const char* input, bool paste,
                     const char* whileEditing, const char* afterEnd) {
    rowIn("", name, member, initial, input, paste, whileEditing, afterEnd);
  };
  constexpr bool typed = false;
  constexpr bool pasted = true;

  // The three members the option controls use.
  row("page: 12a -> 12", "PageCountNumberField", "", "12a", typed, "12", "12");
  // A 0 is a number, so it stays while the user types; the lower limit of 1 is applied when the
  // field is left.
  row("page: 0 stays, 1 at end", "PageCountNumberField", "", "0", typed, "0", "1");
  row("page: emptied, 1 at end", "PageCountNumberField", "5", "\b", typed, "", "1");
  row("page: pasted -3 stays, 1 at end", "PageCountNumberField", "", "-3", pasted, "-3", "1");
  // A lone hyphen holds no number and is replaced at once. Typed, -3 would therefore have become 1
  // before the 3 arrived, whereas the pasted -3 above stays until the end.
  row("page: lone hyphen -> 1", "PageCountNumberField", "", "-", typed, "1", "1");
  row("page: letter -> 1", "PageCountNumberField", "", "a", typed, "1", "1");
  row("page: leading space stays", "PageCountNumberField", "", " 7", pasted, " 7", " 7");
  row("resolution: 300 stays", "ResolutionComboBox", "", "300", typed, "300", "300");
  row("resolution: pasted 3o0 -> 3", "ResolutionComboBox", "", "3o0", pasted, "3", "3");
  // Traced by key: 3, then 3o cut back to 3, then 0 added gives 30. Pasted whole, the same text is
  // cut at the o and leaves 3.
  row("resolution: typed 3o0 -> 30", "ResolutionComboBox", "", "3o0", typed, "30", "30");
  // A resolution is never made up: what holds no usable number stays, for
  // the check before use to refuse.
  row("resolution: emptied stays empty", "ResolutionComboBox", "200", "\b\b\b", typed, "", "");
  row("resolution: 0 stays", "ResolutionComboBox", "", "0", typed, "0", "0");
  row("resolution: letters stay", "ResolutionComboBox", "", "abc", typed, "abc", "abc");
  row("number: 12.5cm -> 12.5", "NumberField", "", "12.5cm", typed, "12.5", "12.5");
  row("number: pasted -2 stays, 0 at end", "NumberField", "", "-2", pasted, "-2", "0");
  row("number: empty stays empty", "NumberField", "3", "\b", typed, "", "");
  // A text that is a valid number is not rewritten, or the closing zero would be lost.
  row("number: pasted 2.50 stays as typed", "NumberField", "", "2.50", pasted, "2.50", "2.50");

  // The other members of the family.
  row("shadow x: lone hyphen stays", "ShadowXOffsetNumberField", "", "-", typed, "-", "-");
  // A plain number out of range waits for the end of editing. The x in the next row forces a
  // correction at once, and that correction applies the limit of -5000 too.
  row("shadow x: -6000, -5000 at end", "ShadowXOffsetNumberField", "", "-6000", typed, "-6000", "-5000");
  row("shadow x: -6000x -> -5000", "ShadowXOffsetNumberField", "", "-6000x", typed, "-5000", "-5000");
  row("shadow x: 12px -> 12", "ShadowXOffsetNumberField", "", "12px", typed, "12", "12");
  row("shadow y: pasted -6000x -> -5000", "ShadowYOffsetNumberField", "", "-6000x", pasted, "-5000", "-5000");
  row("shadow y: -4999 stays", "ShadowYOffsetNumberField", "", "-4999", typed, "-4999", "-4999");
  // The percent sign may follow the number here. It is lost once the value has to be corrected, as
  // in 7000% becoming 6400.
  row("scale: 50% stays", "ScaleComboBox", "", "50%", typed, "50%", "50%");
  row("scale: 7000 -> 6400", "ScaleComboBox", "", "7000", typed, "6400", "6400");
  row("scale: pasted 7000% -> 6400", "ScaleComboBox", "", "7000%", pasted, "6400", "6400");
  row("scale: abc -> 1", "ScaleComboBox", "", "abc", typed, "1", "1");
  // The leading space is removed here, while the page count field keeps the one in front of its 7.
  row("scale: pasted leading space -> 50", "ScaleComboBox", "", " 50", pasted, "50", "50");
  row("page list: 1-5,8 stays", "PageRangeNumberField", "", "1-5,8", typed, "1-5,8", "1-5,8");
  // A hyphen directly after a hyphen or a comma is dropped as it is typed. One change drops one
  // hyphen, so 1--- pasted in one go still keeps two.
  row("page list: second hyphen dropped", "PageRangeNumberField", "", "1--", typed, "1-", "1-");
  row("page list: hyphen after comma dropped", "PageRangeNumberField", "", "1,-", typed, "1,", "1,");
  row("page list: lone comma empties", "PageRangeNumberField", "", ",", typed, "", "");
  row("page list: pasted ,1 stays", "PageRangeNumberField", "", ",1", pasted, ",1", ",1");
  // The list is cut at the first character that cannot belong to it: 1a2 keeps the 1, and a1 keeps
  // nothing.
  row("page list: pasted 1a2 -> 1", "PageRangeNumberField", "", "1a2", pasted, "1", "1");
  row("page list: pasted a1 empties", "PageRangeNumberField", "", "a1", pasted, "", "");
  row("page list: pasted 1--- -> 1--", "PageRangeNumberField", "", "1---", pasted, "1--", "1--");
  row("page list: pasted leading space dropped", "PageRangeNumberField", "", " 2,3", pasted, "2,3", "2,3");
  row("whole: 7x -> 7", "WholeNumberField", "", "7x", typed, "7", "7");
  row("whole: pasted -4 stays, 0 at end", "WholeNumberField", "", "-4", pasted, "-4", "0");
  row("whole: pasted 0.7 -> 0", "WholeNumberField", "", "0.7", pasted, "0", "0");
  row("zero count: 5b -> 5", "ZeroCountNumberField", "", "5b", typed, "5", "5");
  row("zero count: pasted -1 stays, 0 at end", "ZeroCountNumberField", "", "-1", pasted, "-1", "0");
  row("start digit: 2.5x -> 2.5", "StartDigitNumberField", "", "2.5x", typed, "2.5", "2.5");
  row("start digit: pasted -1 stays, 0 at end", "StartDigitNumberField", "", "-1", pasted, "-1", "0");
  row("start digit: x -> 0", "StartDigitNumberField", "", "x", typed, "0", "0");
  // The x forces a correction at once, which raises 0.2 to 0.5. Without a foreign character, as in
  // the next row, 0.2 stays while editing and becomes 0 at the end.
  row("file size: pasted 0.2x -> 0.5", "FileSizeNumberField", "", "0.2x", pasted, "0.5", "0.5");
  row("file size: pasted 0.2 stays, 0 at end", "FileSizeNumberField", "", "0.2", pasted, "0.2", "0");
  row("file size: x -> 0.5", "FileSizeNumberField", "", "x", typed, "0.5", "0.5");
  row("font size: 0 stays, 1 at end", "FontSizeNumberField", "", "0", typed, "0", "1");
  row("font size: 12pt -> 12", "FontSizeNumberField", "", "12pt", typed, "12", "12");
  row("rotation: 90 degrees -> 90", "RotationAngleNumberField", "", "90°", typed, "90", "90");
  row("rotation: pasted -90 stays, 0 at end", "RotationAngleNumberField", "", "-90", pasted, "-90", "0");
  row("shadow blur: 0 stays", "ShadowBlurNumberField", "", "0", typed, "0", "0");
  row("shadow blur: pasted -3 stays, 0 at end", "ShadowBlurNumberField", "", "-3", pasted, "-3", "0");
  row("pdf scale: 150% stays", "PDFScaleNumberField", "", "150%", typed, "150%", "150%");
  row("pdf scale: pasted leading space -> 50", "PDFScaleNumberField", "", " 50", pasted, "50", "50");
  row("pdf scale: 0 stays, 1 at end", "PDFScaleNumberField", "", "0", typed, "0", "1");
  row("char space: 1.25em -> 1.25", "CharSpaceField", "", "1.25em", typed, "1.25", "1.25");
  row("char space: pasted -0.5 stays, 0 at end", "CharSpaceField", "", "-0.5", pasted, "-0.5", "0");
  // A comma is no decimal point in English (it may group thousands).
  row("number: 8,5 typed -> 85", "NumberField", "", "8,5", typed, "85", "85");
  rowIn("de_DE", "German number: 8,5cm -> 8,5", "NumberField", "", "8,5cm", typed, "8,5", "8,5");
  // Under a German locale both the comma and the point are taken as the decimal sign, and the one
  // typed is kept.
  rowIn("de_DE", "German number: a point typed stays", "NumberField", "", "2.25", typed, "2.25", "2.25");
  rowIn("de_DE", "German number: pasted 1,5x -> 1,5", "NumberField", "", "1,5x", pasted, "1,5", "1,5");
  // The corrected text is written anew from its value in the field's language, which is where the
  // leading zero comes from.
  rowIn("de_DE", "German start digit: pasted ,5x -> 0,5", "StartDigitNumberField", "", ",5x", pasted, "0,5", "0,5");
  rowIn("de_DE", "German file size: 0,2x -> 0,5", "FileSizeNumberField", "", "0,2x", pasted, "0,5", "0,5");
  rowIn("de_DE", "German file size: 0,2 stays, 0 at end", "FileSizeNumberField", "", "0,2", typed, "0,2", "0");
  // In a page list the comma separates entries and is not read as a decimal sign, even where the
  // language uses it as one.
  rowIn("de_DE", "German page list: 1-5,8 stays", "PageRangeNumberField", "", "1-5,8", typed, "1-5,8", "1-5,8");
  rowIn("de_DE", "German whole: 7,5 -> 75", "WholeNumberField", "", "7,5", typed, "75", "75");
}

void NumberFieldsTest::cleaning() {
  QFETCH(QString, member);
  QFETCH(QString, initial);
  QFETCH(QString, input);
  QFETCH(bool, paste);
  QFETCH(QString, whileEditing);
  QFETCH(QString, afterEnd);
  QFETCH(QString, language);

  FieldWindow window(MakeField(member));
  QWidget* field = window.field;
  // Set before the initial text, because text set by code is cleaned as well and the cleaning
  // depends on the locale.
  if (!language.isEmpty()) field->setLocale(QLocale(language));
  SetTextOf(field, initial);
  QVERIFY(window.focusField());
  // The cursor goes to the end so that typing and pasting add to the text.
  QTest::keyClick(field, Qt::Key_End);

  if (paste) {
    // The clipboard and Ctrl+V take the same way as a user's paste, so the field sees the input as
    // a single change.
    QGuiApplication::clipboard()->setText(input);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  } else {
    QTest::keyClicks(field, input);
  }
  QCOMPARE(TextOf(field), whileEditing);

  QTest::keyClick(field, Qt::Key_Tab);
  // Makes sure that the field was really left; otherwise the last check would look at a text whose
  // editing had not ended.
  QVERIFY(window.next->hasFocus());
  QCOMPARE(TextOf(field), afterEnd);
}

void NumberFieldsTest::ownerHearsOnlyCleanedText() {
  auto* field = new PageCountNumberField;
  FieldWindow window(field);
  QStringList edits;
  QStringList changes;
  QStringList textAtEnd;
  connect(field, &QLineEdit::textEdited, this, [&](const QString& text) { edits << text; });
  connect(field, &QLineEdit::textChanged, this, [&](const QString& text) { changes << text; });
  connect(field, &QLineEdit::editingFinished, this, [&] { textAtEnd << field->text(); });
  QVERIFY(window.focusField());

  QTest::keyClicks(field, "1x");
  // Two keys give two reports. The second was 1x, but it is heard as 1 because the cleaning comes
  // before the owner is told.
  QCOMPARE(edits, QStringList({"1", "1"}));
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Tab);
  // The third report is the Backspace. Leaving the field then turns the empty text into 1, which
  // is no edit by the user and adds no entry.
  QCOMPARE(edits, QStringList({"1", "1", ""}));
  // When editingFinished is heard the correction is already in place, so an owner may read the
  // text in that slot.
  QCOMPARE(textAtEnd, QStringList({"1"}));
  QVERIFY2(changes.filter("x").isEmpty(), qPrintable(changes.join('|')));

  auto* box = new ResolutionComboBox;
  FieldWindow boxWindow(box);
  QStringList boxTexts;
  connect(box, &QComboBox::currentTextChanged, this, [&](const QString& text) { boxTexts << text; });
  QVERIFY(boxWindow.focusField());
  QTest::keyClicks(box, "9q");
  QCOMPARE(boxTexts.last(), QString("9"));
  QVERIFY2(boxTexts.filter("q").isEmpty(), qPrintable(boxTexts.join('|')));
}

void NumberFieldsTest::programmaticChangesAreCleaned() {
  PageRangeNumberField field;
  QSignalSpy changed(&field, &QLineEdit::textChanged);
  field.setText("3-4x");
  QCOMPARE(field.text(), QString("3-4"));
  // One signal for one call: the raw 3-4x is not announced before the cleaned 3-4.
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed.at(0).at(0).toString(), QString("3-4"));

  ResolutionComboBox box;
  box.addItems({"72", "300"});
  box.setEditText("150dpi");
  QCOMPARE(box.currentText(), QString("150"));
  box.setCurrentIndex(1);
  QCOMPARE(box.currentText(), QString("300"));
}

void NumberFieldsTest::returnEndsEditing() {
  auto* field = new PageCountNumberField;
  FieldWindow window(field);
  QSignalSpy ended(field, &QLineEdit::editingFinished);
  QVERIFY(window.focusField());
  QTest::keyClicks(field, "0");
  QTest::keyClick(field, Qt::Key_Return);
  QCOMPARE(field->text(), QString("1"));
  // Raising 0 to 1 on Return must not end the editing a second time, and the focus stays where it
  // was.
  QCOMPARE(ended.count(), 1);
  QVERIFY(field->hasFocus());

  auto* box = new ResolutionComboBox;
  FieldWindow boxWindow(box);
  QVERIFY(boxWindow.focusField());
  QTest::keyClicks(box, "0");
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(box->currentText(), QString("0"));
  // Typed values are not added to the list.
  QCOMPARE(box->count(), 0);
}

void NumberFieldsTest::numericReading_data() {
  QTest::addColumn<QString>("text");
  // The expected values carry their exact type, qint64 or double, because QtTest checks a row's
  // values against the column types.
  QTest::addColumn<qint64>("whole");
  QTest::addColumn<double>("floating");
  QTest::newRow("plain") << "42" << qint64(42) << 42.0;
  // Leading spaces are skipped and reading stops at the first character that does not fit: at the
  // point for the whole number, at the c for the floating one.
  QTest::newRow("leading space, trailing unit") << "  12.5cm" << qint64(12) << 12.5;
  QTest::newRow("sign") << "-7" << qint64(-7) << -7.0;
  QTest::newRow("plus") << "+3" << qint64(3) << 3.0;
  QTest::newRow("letters first") << "abc12" << qint64(0) << 0.0;
  QTest::newRow("percent first") << "%50" << qint64(0) << 0.0;
  QTest::newRow("empty") << "" << qint64(0) << 0.0;
  QTest::newRow("fraction only") << ".5" << qint64(0) << 0.5;
  // The e ends the number, so this is 1 and not 100000.
  QTest::newRow("no exponent") << "1e5" << qint64(1) << 1.0;
  // Twenty nines exceed the largest qint64, 9223372036854775807, so the whole number stops at that
  // limit instead of wrapping round.
  QTest::newRow("saturates") << "99999999999999999999" << std::numeric_limits<qint64>::max() << 1e20;
}

void NumberFieldsTest::numericReading() {
  QFETCH(QString, text);
  QFETCH(qint64, whole);
  QFETCH(double, floating);
  QCOMPARE(WholeNumberValue(text), whole);
  QCOMPARE(FloatingValue(text), floating);
}

void NumberFieldsTest::numberTextHasAPointInEveryLanguage() {
  NumberField german;
  german.setLocale(QLocale(QLocale::German, QLocale::Germany));
  // The number text uses a point whatever the language; the field shows it with the locale's sign.
  // The pair therefore turns 21.59 into 21,59 and back.
  german.setNumberText("21.59");
  QCOMPARE(german.text(), QString("21,59"));
  QCOMPARE(german.numberText(), QString("21.59"));
  // A point entered in a German field still reads as a decimal point, so this is 2.5 and not 25.
  german.setText("2.5");
  QCOMPARE(german.numberText(), QString("2.5"));
  german.setNumberText("");
  // An empty field gives an empty text, not 0. QString compares null and empty as equal, so either
  // would pass.
  QCOMPARE(german.numberText(), QString());

  NumberField english;
  english.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  english.setNumberText("21.59");
  QCOMPARE(english.text(), QString("21.59"));
  QCOMPARE(english.numberText(), QString("21.59"));
}

QTEST_MAIN(NumberFieldsTest)
#include "tst_numberfields.moc"
