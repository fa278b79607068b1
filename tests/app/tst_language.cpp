// The window in the user's language. The language is picked from the
// locale; ctest runs this test once under a German and once under a French
// locale (LANG and LC_ALL), where the window's own texts, the forms' texts
// and Qt's standard buttons and file dialog must all be in that language,
// with no English text left. With PICTAVEL_SHOTS naming a folder, the main
// window, the preferences, the password dialog, the add dialog and a message
// box are saved there as pictures (scripts/language-shots;
// PICTAVEL_SHOTS_PALETTE=dark for the dark palette).
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyleFactory>
#include <QTabBar>
#include <QTableView>
#include <QXmlStreamReader>
#include <QtTest>

#include "OptionsTestSupport.h"
#include "WindowTestSupport.h"
#include "app/shots/DarkPalette.h"
#include "desktop/Translations.h"
#include "ui_PreferencesWindow.h"

using namespace pictavel;

namespace {

// The English texts a language translates into something else: the
// sources of its translation files whose translation differs.
QSet<QString> TranslatedEnglishTexts(const QString& language) {
  QSet<QString> english;
  // The macro is joined to the path at compile time, so it has to be a string literal. The texts
  // come from the .ts sources in the source tree, not from the translations loaded into the
  // program.
  const QDir folder(QStringLiteral(PICTAVEL_SOURCE_DIR "/resources/translations"));
  for (const QString& name : {QStringLiteral("pictavel_%1.ts"), QStringLiteral("pictavel_forms_%1.ts")}) {
    QFile file(folder.filePath(name.arg(language)));
    // A file that cannot be opened adds nothing; noEnglishTextLeft() asks for more than 100 texts
    // so that an empty set cannot make it pass.
    if (!file.open(QIODevice::ReadOnly)) continue;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      // SOURCE carries over to the translation that follows it in the same message. Reading the
      // text moves the reader to the end tag, which still bears the name "source", so the next
      // test does not match it.
      if (xml.name() == QLatin1String("source")) source = xml.readElementText();
      // Plural translations sit in child elements, which readElementText() would treat as an error
      // by default. A text spelled alike in both languages is left out, since seeing it in the
      // window proves nothing; an empty translation differs from its source and is kept.
      if (xml.name() == QLatin1String("translation") &&
          xml.readElementText(QXmlStreamReader::IncludeChildElements) != source) {
        english << source;
      }
    }
  }
  return english;
}

// Every text a user can read or hear in WIDGET and its children, with
// where it was found.
QList<QPair<QString, QString>> ShownTexts(QWidget* root) {
  QList<QPair<QString, QString>> texts;
  // Empty texts are dropped here, so the callers below can pass on whatever a widget returns.
  auto add = [&texts](const QObject* where, const QString& text) {
    if (!text.isEmpty()) texts.append({where->objectName(), text});
  };
  // The search goes through the whole tree and includes hidden widgets, so pages and menus that
  // are not open are checked too. It leaves out the root itself, whose window title matters as
  // well, hence the prepend.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    add(widget, widget->windowTitle());
    add(widget, widget->toolTip());
    add(widget, widget->accessibleName());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(label, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button, button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) add(group, group->title());
    if (auto* field = qobject_cast<QLineEdit*>(widget)) add(field, field->placeholderText());
    if (auto* menu = qobject_cast<QMenu*>(widget)) add(menu, menu->title());
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < combo->count(); ++i) add(combo, combo->itemText(i));
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) add(tabs, tabs->tabText(i));
    }
    // Column titles are painted from the model and belong to no label or button, so they are asked
    // from the model. A table without a model has none to give.
    if (auto* table = qobject_cast<QTableView*>(widget); table != nullptr && table->model() != nullptr) {
      for (int i = 0; i < table->model()->columnCount(); ++i) {
        add(table, table->model()->headerData(i, Qt::Horizontal).toString());
      }
    }
    // Where an action has no icon text or tooltip of its own, Qt derives one from its text without
    // the mnemonic, so the three strings can differ and are added separately. An action used in
    // two widgets is listed twice, which does no harm.
    for (QAction* action : widget->actions()) {
      add(action, action->text());
      add(action, action->iconText());
      add(action, action->toolTip());
    }
  }
  return texts;
}

// Saves WIDGET as, for example, language-de-main-light.png. A failed save marks the running test
// as failed but returns from this helper alone, so the caller goes on.
void Shoot(QWidget* widget, const QString& what, const QString& language) {
  const QString shots = qEnvironmentVariable("PICTAVEL_SHOTS");
  if (shots.isEmpty()) return;
  QDir().mkpath(shots);
  const QString palette = qEnvironmentVariable("PICTAVEL_SHOTS_PALETTE", QStringLiteral("light"));
  // The wait runs the event loop, so that pending layout and paint work is done before the widget
  // is grabbed.
  QTest::qWait(100);
  const QString file = QDir(shots).filePath(QStringLiteral("language-%1-%2-%3.png").arg(language, what, palette));
  QVERIFY2(widget->grab().save(file), qPrintable(file));
}

}  // namespace

// The window is built once in initTestCase() and shared by the tests, so a test that opens a
// dialog or resizes the window has to put that back before it ends.
class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase() { delegate_.reset(); }

  void picksLanguageFromLocale_data();
  void picksLanguageFromLocale();
  void windowTextsInLanguage_data();
  void windowTextsInLanguage();
  void noEnglishTextLeft();
  void qtOwnTextsInLanguage();

 private:
  // Constructed with the test object, and so in place before initTestCase() makes the delegate.
  test::TemporaryConfig config_;
  std::unique_ptr<AppDelegate> delegate_;
  // Set once in initTestCase(); with "en" the three tests that look at translated texts skip
  // themselves.
  QString language_;
};

void LanguageTest::initTestCase() {
  // Style and palette are set before the delegate builds its window, so its widgets start out with
  // them.
  if (qEnvironmentVariable("PICTAVEL_SHOTS_PALETTE") == QLatin1String("dark")) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(shots::DarkPalette());
  }
  language_ = PickLanguage(QLocale::system().uiLanguages());
  AppSettings settings;
  settings.useKeyring = false;
  delegate_ = std::make_unique<AppDelegate>(settings);
  delegate_->window()->resize(1000, 680);
  delegate_->window()->show();
  // A failure here makes QtTest skip the test functions, so they can count on a visible window.
  QVERIFY(QTest::qWaitForWindowExposed(delegate_->window()));
}

void LanguageTest::picksLanguageFromLocale_data() {
  QTest::addColumn<QStringList>("preferred");
  QTest::addColumn<QString>("language");
  QTest::newRow("German of Germany") << QStringList{"de-DE"} << "de";
  QTest::newRow("environment spelling") << QStringList{"de_AT.UTF-8"} << "de";
  QTest::newRow("French of Canada") << QStringList{"fr-CA", "en-CA"} << "fr";
  QTest::newRow("modifier") << QStringList{"fr_FR@euro"} << "fr";
  QTest::newRow("capitals") << QStringList{"DE"} << "de";
  // The list is searched in order of preference: pt-BR has no translation and is passed over, then
  // fr is taken before de is looked at.
  QTest::newRow("first spoken one wins") << QStringList{"pt-BR", "fr", "de"} << "fr";
  // English counts as a spoken language, so en-GB ends the search and the German after it is not
  // used.
  QTest::newRow("English asked first") << QStringList{"en-GB", "de"} << "en";
  QTest::newRow("none spoken") << QStringList{"pt-BR", "ja"} << "en";
  QTest::newRow("C locale") << QStringList{"C"} << "en";
  QTest::newRow("nothing") << QStringList{} << "en";
}

void LanguageTest::picksLanguageFromLocale() {
  QFETCH(QStringList, preferred);
  QFETCH(QString, language);
  // The result depends on the list alone, so these rows hold under whatever locale the test runs.
  QCOMPARE(PickLanguage(preferred), language);
}

void LanguageTest::windowTextsInLanguage_data() {
  QTest::addColumn<QString>("objectName");
  QTest::addColumn<QString>("german");
  QTest::addColumn<QString>("french");
  // A form's action, the options panel's labels, a text the code sets.
  QTest::newRow("add action") << "addToolbarItem" << "Hinzufügen…" << "Ajouter…";
  // French puts a no-break space before the colon; a plain space in the expected text would fail
  // the comparison.
  QTest::newRow("image type label") << "destinationImageTypeEditFieldOutlet" << "Bildtyp:" << "Type d’image\u00a0:";
  QTest::newRow("pages label") << "pageModeStaticText" << "Seiten:" << "Pages\u00a0:";
  QTest::newRow("convert button") << "exportAllButton" << "Alle konvertieren" << "Tout convertir";
  QTest::newRow("watch button") << "watchButtonOutlet" << "Überwachung starten" << "Lancer la surveillance";
}

void LanguageTest::windowTextsInLanguage() {
  QFETCH(QString, objectName);
  QFETCH(QString, german);
  QFETCH(QString, french);
  if (language_ == QLatin1String("en")) QSKIP("run under a German or French locale (ctest does)");
  delegate_->preferences().WatchFolderPreferences();
  QString shown;
  // The name may belong to the main window or to the preferences dialog, so both are searched. If
  // neither has it, SHOWN stays empty and the comparison fails, as no row expects an empty text.
  for (QObject* root : {static_cast<QObject*>(delegate_->window()),
                        static_cast<QObject*>(delegate_->preferences().preferencesDialog())}) {
    if (auto* action = root->findChild<QAction*>(objectName)) shown = action->text();
    if (auto* label = root->findChild<QLabel*>(objectName)) shown = label->text();
    if (auto* button = root->findChild<QAbstractButton*>(objectName)) shown = button->text();
  }
  // English was skipped above, so whatever is not German is compared with the French column; a
  // third language needs a column of its own.
  QCOMPARE(shown, language_ == QLatin1String("de") ? german : french);
}

void LanguageTest::noEnglishTextLeft() {
  if (language_ == QLatin1String("en")) QSKIP("run under a German or French locale (ctest does)");
  const QSet<QString> english = TranslatedEnglishTexts(language_);
  QVERIFY(english.size() > 100);
  PreferencesController& preferences = delegate_->preferences();
  preferences.OpenGeneralPreferencesSettings();
  QWidget* dialog = preferences.preferencesDialog();
  Shoot(delegate_->window(), QStringLiteral("main"), language_);
  const QSize size = delegate_->window()->size();
  delegate_->window()->resize(delegate_->window()->minimumSize());
  Shoot(delegate_->window(), QStringLiteral("main-smallest"), language_);
  // The former size is restored, so the later pictures and tests do not work with the smallest
  // window.
  delegate_->window()->resize(size);
  Shoot(dialog, QStringLiteral("preferences-general"), language_);
  preferences.WatchFolderPreferences();
  Shoot(dialog, QStringLiteral("preferences-watch"), language_);
  auto* password = static_cast<QWidget*>(delegate_->files().passwordDialog());
  password->adjustSize();
  Shoot(password, QStringLiteral("password"), language_);
  QStringList left;
  for (QWidget* root : {static_cast<QWidget*>(delegate_->window()), dialog, password}) {
    for (const auto& [where, text] : ShownTexts(root)) {
      // Whole strings are compared, so a text with a number filled into a pattern is not matched
      // by this test.
      if (english.contains(text)) left << QStringLiteral("%1: %2").arg(where, text);
    }
  }
  // Closed before the check, because a failing QVERIFY2 returns at once and would leave the dialog
  // open for the next test.
  dialog->close();
  QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
}

void LanguageTest::qtOwnTextsInLanguage() {
  if (language_ == QLatin1String("en")) QSKIP("run under a German or French locale (ctest does)");
  const bool german = language_ == QLatin1String("de");
  // The add dialog: Qt's file dialog around Pictavel's own texts.
  test::Find<QAction>(*delegate_, "addToolbarItem")->trigger();
  auto* panel = delegate_->window()->findChild<QFileDialog*>(QStringLiteral("addPanel"));
  QVERIFY(panel != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(panel));
  // The button box and "lookInLabel" are child widgets of Qt's own file dialog. A native dialog of
  // the platform would not offer them, so this also relies on the Qt one being used.
  auto* buttons = panel->findChild<QDialogButtonBox*>();
  QVERIFY(buttons != nullptr);
  QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), german ? "Abbrechen" : "Annuler");
  QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), german ? "Suchen in:" : "Voir dans :");
  QCOMPARE(panel->windowTitle(), german ? "Dokumente hinzufügen" : "Ajouter des documents");
  Shoot(panel, QStringLiteral("add-dialog"), language_);
  panel->reject();

  QMessageBox box(QMessageBox::Question, QStringLiteral("Pictavel"), qtTrId("HighValueMsg"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, delegate_->window());
  // Shown with show(), as exec() would block here until someone answered. The box lives on the
  // stack and goes before its parent window does.
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QCOMPARE(box.button(QMessageBox::Cancel)->text(), german ? "Abbrechen" : "Annuler");
  // button->text() keeps the mnemonic's ampersand, so it is part of the expected text.
  QCOMPARE(box.button(QMessageBox::No)->text(), german ? "&Nein" : "&Non");
  Shoot(&box, QStringLiteral("message"), language_);
}

QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
