// Preference files on disk, each test in a config folder of its own.
#include "desktop/PreferencesFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace pictavel;

namespace {

// Puts the body between a fixed header and the closing tag without checking or escaping it, so a
// caller can pass broken markup on purpose. The header with the opening plist tag is 163 bytes
// long, which matters to a row that cuts the result short.
QByteArray XmlPlist(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">" +
         body + "</plist>\n";
}

// Makes the parent folder first, since a fresh config folder holds nothing yet. Empty content
// counts as success, as 0 bytes written equals a size of 0. The file closes on return, so the
// bytes are there for the next reader.
bool WriteRaw(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened and an empty file both give an empty array, so callers that compare
// contents first make sure that a write has succeeded.
QByteArray ReadRaw(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Every test works on real files below XDG_CONFIG_HOME, which init() points at a new temporary
// folder. Most write through WritePreferencesFile and read back through ReadPreferencesFile or the
// typed readers. WriteRaw and ReadRaw go around that code, to plant contents it would not write
// and to compare bytes.
class PreferencesFileTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void roundTripKeepsEveryValueType();
  void fileIsNamedAfterTheBundleIdentifier();
  void unreadableFilesReadAsFailure_data();
  void unreadableFilesReadAsFailure();
  void unusableFolderFailsCleanly();
  void writeReplacesTheFileAtomically();
  void failedWriteKeepsThePreviousFile();
  void defaultsAreFreshOnEveryCall();
  void storedOptionsFallBack_data();
  void storedOptionsFallBack();
  void saveWritesTheFourKeysAndKeepsTheOthers();
  void overwriteChoice();

 private:
  // Owns the config folder of the current test. QTemporaryDir picks its path when constructed, so
  // a new folder needs a new object; replacing the old one deletes its folder.
  std::unique_ptr<QTemporaryDir> m_config;
};

// Qt Test calls this before each test function and again before each data row, so no row sees
// files left by another.
void PreferencesFileTest::init() {
  m_config = std::make_unique<QTemporaryDir>();
  QVERIFY(m_config->isValid());
  qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
  // Stops the test if the folder is not taken from the environment, since the writes that follow
  // would then land in the real settings of whoever runs it.
  QVERIFY(PreferencesFolderPath().startsWith(m_config->path()));
}

void PreferencesFileTest::roundTripKeepsEveryValueType() {
  // A leap day in whole seconds and UTC: a date in an XML plist carries neither fractions of a
  // second nor another zone, so any finer value could not come back equal.
  const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 7), QTimeZone::utc());
  // The length is given because the leading zero byte would otherwise end the string at once. The
  // 14 bytes are four binary ones, nine characters of text and the literal's own terminating zero.
  const QByteArray bytes("\x00\x01\xfe\xff bookmark", 14);
  const QVariantMap nested{{"Inner", 7}, {"Deeper", QVariantMap{{"Flag", false}}}};
  const QVariantMap written{
      {"True", true},
      {"False", false},
      {"Int", 4},
      {"Negative", -5000},
      {"Big", qlonglong(1) << 40},
      {"BigNegative", -(qlonglong(1) << 40)},
      {"Real", 0.29},
      {"WholeReal", 1.0},
      {"Empty", QString()},
      {"Text", QString::fromUtf8("a<b & \"c\" > d — é")},
      {"Data", bytes},
      {"NoData", QByteArray()},
      {"Date", when},
      {"Dictionary", nested},
      {"Array", QVariantList{1, "two", 3.5, QVariantList{true}}},
      {"Strings", QStringList{"x", "y"}},
      {QString::fromUtf8("Key <&> ü"), 1},
  };
  QVERIFY(WritePreferencesFile(written, kGeneralPreferencesFileFormat));
  QVERIFY(ReadRaw(PreferencesFilePath(kGeneralPreferencesFileFormat)).startsWith("<?xml"));

  const std::optional<QVariantMap> read = ReadPreferencesFile(kGeneralPreferencesFileFormat);
  QVERIFY(read);
  // A QVariantMap keeps its keys sorted, so the two lists match whatever order the file has them
  // in.
  QCOMPARE(read->keys(), written.keys());
  // Types are checked apart from values because the toInt() and toBool() kind of call converts: a
  // number stored as text would pass the value check alone.
  auto typeOf = [&](const char* key) { return read->value(key).typeId(); };
  QCOMPARE(typeOf("True"), QMetaType::Bool);
  QCOMPARE(read->value("True").toBool(), true);
  QCOMPARE(read->value("False").toBool(), false);
  QCOMPARE(typeOf("Int"), QMetaType::Int);
  QCOMPARE(read->value("Int").toInt(), 4);
  QCOMPARE(read->value("Negative").toInt(), -5000);
  // A plist has one integer element for all sizes, so the reader picks the type by range: 4 comes
  // back as Int, while 2^40 does not fit 32 bits and comes back as LongLong.
  QCOMPARE(typeOf("Big"), QMetaType::LongLong);
  QCOMPARE(read->value("Big").toLongLong(), qlonglong(1) << 40);
  QCOMPARE(read->value("BigNegative").toLongLong(), -(qlonglong(1) << 40));
  QCOMPARE(typeOf("Real"), QMetaType::Double);
  QCOMPARE(read->value("Real").toDouble(), 0.29);  // exactly, not to a few digits
  // 1.0 has no fraction, yet must be stored as a real; written as an integer it would come back as
  // Int.
  QCOMPARE(typeOf("WholeReal"), QMetaType::Double);
  // The type check is what proves that the key kept its value, since a missing key would also give
  // an empty string. The same goes for the empty data below.
  QCOMPARE(typeOf("Empty"), QMetaType::QString);
  QCOMPARE(read->value("Empty").toString(), QString());
  QCOMPARE(read->value("Text").toString(), written.value("Text").toString());
  QCOMPARE(typeOf("Data"), QMetaType::QByteArray);
  QCOMPARE(read->value("Data").toByteArray(), bytes);
  QCOMPARE(typeOf("NoData"), QMetaType::QByteArray);
  QCOMPARE(read->value("NoData").toByteArray(), QByteArray());
  QCOMPARE(read->value("Date").toDateTime(), when);
  QCOMPARE(read->value("Dictionary").toMap(), nested);
  QCOMPARE(read->value("Array").toList(), written.value("Array").toList());
  // toStringList() takes a string list as well as a list of variants, so this leaves open which of
  // the two the reader returns.
  QCOMPARE(read->value("Strings").toStringList(), QStringList({"x", "y"}));
  QCOMPARE(read->value(QString::fromUtf8("Key <&> ü")).toInt(), 1);
}

void PreferencesFileTest::fileIsNamedAfterTheBundleIdentifier() {
  QVERIFY(WritePreferencesFile({{"ImageType", 7}}, kGeneralPreferencesFileFormat));
  QVERIFY(WritePreferencesFile({{"IsWatching", true}}, kWatchFolderPreferencesFileFormat));
  const QDir folder(PreferencesFolderPath());
  // Sorted by name, the two formats give two separate files, and the reads below show that neither
  // holds the other's key.
  QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
           QStringList({"org.pictavel.Pictavel-Pref.plist", "org.pictavel.Pictavel-WatchFolderPref.plist"}));
  QCOMPARE(ReadPreferencesFile(kGeneralPreferencesFileFormat)->keys(), QStringList{"ImageType"});
  QCOMPARE(ReadPreferencesFile(kWatchFolderPreferencesFileFormat)->keys(), QStringList{"IsWatching"});

  // The identifier belongs to the process and not to the folder, so it outlives a test. The new
  // name has no file yet, and the one written under the default name must not be found in its
  // place.
  SetBundleIdentifier("org.example.Site");
  QVERIFY(PreferencesFilePath(kGeneralPreferencesFileFormat).endsWith("/org.example.Site-Pref.plist"));
  QVERIFY(!ReadPreferencesFile(kGeneralPreferencesFileFormat));
  // An identifier that would lead out of the folder brings back the default instead of keeping
  // org.example.Site, and so does a null one. Later tests expect the file under its default name,
  // so the default has to be in force at the end.
  SetBundleIdentifier("../elsewhere");
  QCOMPARE(BundleIdentifier(), QString("org.pictavel.Pictavel"));
  SetBundleIdentifier(QString());
  QCOMPARE(BundleIdentifier(), QString("org.pictavel.Pictavel"));
}

void PreferencesFileTest::unreadableFilesReadAsFailure_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("readable");
  QTest::newRow("empty file") << QByteArray() << false;
  QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n not a plist at all") << false;
  // The first 150 bytes end inside the opening plist tag, so the input stops before any dictionary
  // begins.
  QTest::newRow("truncated") << XmlPlist("<dict><key>ImageType</key><integer>4</integ").left(150) << false;
  QTest::newRow("unclosed dictionary") << XmlPlist("<dict><key>ImageType</key><integer>4</integer>") << false;
  // This row and the next are well-formed plists. They fail because only a dictionary at the top
  // can become a map.
  QTest::newRow("array at the top") << XmlPlist("<array><integer>4</integer></array>") << false;
  QTest::newRow("string at the top") << XmlPlist("<string>ImageType</string>") << false;
  QTest::newRow("binary magic, broken body") << QByteArray("bplist00\x01\x02\x03") << false;
  // An empty dictionary is a valid file without settings. It must read as an empty map, which
  // callers can tell from the empty optional of a failure.
  QTest::newRow("empty dictionary") << XmlPlist("<dict/>") << true;
  QTest::newRow("dictionary") << XmlPlist("<dict><key>ImageType</key><integer>7</integer></dict>") << true;
}

void PreferencesFileTest::unreadableFilesReadAsFailure() {
  QFETCH(QByteArray, content);
  QFETCH(bool, readable);
  QVERIFY(!ReadPreferencesFile(kGeneralPreferencesFileFormat));  // missing
  QVERIFY(WriteRaw(PreferencesFilePath(kGeneralPreferencesFileFormat), content));
  QCOMPARE(ReadPreferencesFile(kGeneralPreferencesFileFormat).has_value(), readable);
}

void PreferencesFileTest::unusableFolderFailsCleanly() {
  // A config folder below a regular file can be neither made nor written,
  // even for root.
  const QString blocker = m_config->filePath("blocker");
  QVERIFY(WriteRaw(blocker, "x"));
  // Replaces the path set by init(). The blocker has to be written before this, while the config
  // folder is still usable.
  qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
  QVERIFY(!ReadPreferencesFile(kGeneralPreferencesFileFormat));
  QVERIFY(!WritePreferencesFile(DefaultGeneralPreferences(), kGeneralPreferencesFileFormat));
  QVERIFY(!ReadStoredConversionOptions());
  QCOMPARE(ReadStoredOverwriteChoice(), false);

  // A folder where the file should be.
  qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
  // Makes a directory that bears the file's own name, and with it the preferences folder that
  // mkfifo needs further down.
  QVERIFY(QDir().mkpath(PreferencesFilePath(kGeneralPreferencesFileFormat)));
  QVERIFY(!ReadPreferencesFile(kGeneralPreferencesFileFormat));
  QVERIFY(!WritePreferencesFile(DefaultGeneralPreferences(), kGeneralPreferencesFileFormat));

  // A pipe where the file should be: reading must not wait for a writer.
  const QString pipePath = PreferencesFilePath(kWatchFolderPreferencesFileFormat);
  QCOMPARE(::mkfifo(QFile::encodeName(pipePath).constData(), 0600), 0);
  QVERIFY(!ReadPreferencesFile(kWatchFolderPreferencesFileFormat));
}

void PreferencesFileTest::writeReplacesTheFileAtomically() {
  QVERIFY(WritePreferencesFile({{"ImageType", 4}}, kGeneralPreferencesFileFormat));
  const QString path = PreferencesFilePath(kGeneralPreferencesFileFormat);
  const QByteArray before = ReadRaw(path);

  // A reader that opened the old file keeps reading the old file whole: the
  // new content goes to another file that then takes the name.
  QFile reader(path);
  QVERIFY(reader.open(QIODevice::ReadOnly));
  // The long password makes the new content far larger than the old, so writing into the same file
  // would show up in what the open reader gets.
  QVERIFY(WritePreferencesFile({{"ImageType", 7}, {"Password", QString(4000, u'p')}}, kGeneralPreferencesFileFormat));
  QCOMPARE(reader.readAll(), before);
  QCOMPARE(ReadPreferencesFile(kGeneralPreferencesFileFormat)->value("ImageType").toInt(), 7);

  // Hidden entries are listed too, so that a temporary file left behind by the write would be
  // noticed.
  QCOMPARE(QDir(PreferencesFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList{"org.pictavel.Pictavel-Pref.plist"});
}

void PreferencesFileTest::failedWriteKeepsThePreviousFile() {
  QVERIFY(WritePreferencesFile({{"ImageType", 4}}, kGeneralPreferencesFileFormat));
  const QString path = PreferencesFilePath(kGeneralPreferencesFileFormat);
  const QByteArray before = ReadRaw(path);

  // Values the writer has to refuse: a type unknown to plists, an invalid variant, a NaN, and
  // 2^64-1, which is above the largest signed 64-bit number, 2^63-1.
  const QVariantList unwritable{QVariant(QPoint(1, 2)), QVariant(), QVariant(qQNaN()),
                                QVariant(std::numeric_limits<qulonglong>::max())};
  for (const QVariant& value : unwritable) {
    // The bad value sits one level down, so a check of the top-level values alone would miss it.
    // ImageType goes from 4 to 7 in the same call, so a partly written file would differ from the
    // bytes saved before.
    QVERIFY2(!WritePreferencesFile({{"ImageType", 7}, {"Nested", QVariantMap{{"Bad", value}}}},
                                   kGeneralPreferencesFileFormat),
             value.typeName());
    QCOMPARE(ReadRaw(path), before);
  }
  QCOMPARE(QDir(PreferencesFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

void PreferencesFileTest::defaultsAreFreshOnEveryCall() {
  QVariantMap defaults = DefaultGeneralPreferences();
  const QVariantMap expected{
      {"CreateSeparateFolder", true}, {"ImageType", 4},  {"JPEGQuality", 0.8},
      {"ImageResolutionOption", 200}, {"ColorModel", 1}, {"OverWriteExistingFile", false},
      {"ProcessingType", 1},          {"Password", QString("")},
  };
  QCOMPARE(defaults, expected);
  // QVariant compares numbers of different types by value, so the map comparison above doesn't
  // settle the types.
  QCOMPARE(defaults.value("JPEGQuality").typeId(), QMetaType::Double);
  QCOMPARE(defaults.value("OverWriteExistingFile").typeId(), QMetaType::Bool);
  // Changing one returned map must not reach the next caller, who still gets 4.
  defaults.insert("ImageType", 10);
  QCOMPARE(DefaultGeneralPreferences().value("ImageType").toInt(), 4);
}

// Each row gives the inside of a dictionary and the options expected from it. What is missing or
// unusable falls back on its own: separate folders, type 4, quality 0.9 and no resolution. These
// are not all the values of DefaultGeneralPreferences, which has quality 0.8 and resolution 200.
void PreferencesFileTest::storedOptionsFallBack_data() {
  QTest::addColumn<QByteArray>("dictionary");
  QTest::addColumn<bool>("separate");
  QTest::addColumn<int>("type");
  QTest::addColumn<double>("quality");
  QTest::addColumn<qint64>("resolution");  // -1: none stored

  QTest::newRow("all four") << QByteArray(
      "<key>CreateSeparateFolder</key><false/><key>ImageType</key><integer>7</integer>"
      "<key>JPEGQuality</key><real>0.5</real><key>ImageResolutionOption</key><integer>300</integer>")
                            << false << 7 << 0.5 << qint64(300);
  QTest::newRow("none") << QByteArray() << true << 4 << 0.9 << qint64(-1);
  // A quality outside 0 to 1 is replaced and not clamped: 1.5 gives 0.9, not 1.0, and -0.1 in the
  // next row gives 0.9, not 0.
  QTest::newRow("quality above 1") << QByteArray("<key>JPEGQuality</key><real>1.5</real>") << true << 4 << 0.9
                                   << qint64(-1);
  QTest::newRow("quality below 0") << QByteArray("<key>JPEGQuality</key><real>-0.1</real>") << true << 4 << 0.9
                                   << qint64(-1);
  // Both ends of the quality range are valid, and a resolution of 0 is a stored value, distinct
  // from none.
  QTest::newRow("quality 1, resolution 0")
      << QByteArray("<key>JPEGQuality</key><real>1</real><key>ImageResolutionOption</key><integer>0</integer>")
      << true << 4 << 1.0 << qint64(0);
  QTest::newRow("quality 0") << QByteArray("<key>JPEGQuality</key><integer>0</integer>") << true << 4 << 0.0
                             << qint64(-1);
  QTest::newRow("values of the wrong kind")
      << QByteArray("<key>CreateSeparateFolder</key><string>no</string><key>ImageType</key><data>AAE=</data>"
                    "<key>JPEGQuality</key><string>x</string><key>ImageResolutionOption</key><dict/>")
      << true << 4 << 0.9 << qint64(-1);
}

void PreferencesFileTest::storedOptionsFallBack() {
  QFETCH(QByteArray, dictionary);
  QFETCH(bool, separate);
  QFETCH(int, type);
  QFETCH(double, quality);
  QFETCH(qint64, resolution);

  // Without a file the result is an empty optional, whereas a readable file without any of the
  // keys gives options filled with the fallbacks.
  QVERIFY(!ReadStoredConversionOptions());  // no file: the layout values stay
  QVERIFY(WriteRaw(PreferencesFilePath(kGeneralPreferencesFileFormat), XmlPlist("<dict>" + dictionary + "</dict>")));
  const std::optional<StoredConversionOptions> options = ReadStoredConversionOptions();
  QVERIFY(options);
  QCOMPARE(options->createSeparateFolder, separate);
  QCOMPARE(options->imageType, type);
  QCOMPARE(options->jpegQuality, quality);
  QCOMPARE(options->imageResolution.value_or(-1), resolution);
}

void PreferencesFileTest::saveWritesTheFourKeysAndKeepsTheOthers() {
  QVariantMap full = DefaultGeneralPreferences();
  // Width is not among the four keys that the save writes, so it shows whether the rest of the
  // file is kept.
  full.insert("Width", "600");
  QVERIFY(WritePreferencesFile(full, kGeneralPreferencesFileFormat));

  // A resolution text of "abc" reads as 0 and is stored as such.
  QVERIFY(WriteStoredConversionOptions({false, 10, 0.75, 0}));
  const QVariantMap stored = ReadPreferencesFile(kGeneralPreferencesFileFormat).value();
  // The other keys survive; a password found in the file does not.
  QCOMPARE(stored.keys(), QStringList({"ColorModel", "CreateSeparateFolder", "ImageResolutionOption", "ImageType",
                                       "JPEGQuality", "OverWriteExistingFile", "ProcessingType", "Width"}));
  QCOMPARE(stored.value("Width").toString(), QStringLiteral("600"));
  QCOMPARE(stored.value("CreateSeparateFolder").typeId(), QMetaType::Bool);
  QCOMPARE(stored.value("ImageType").typeId(), QMetaType::Int);
  QCOMPARE(stored.value("JPEGQuality").typeId(), QMetaType::Double);
  QCOMPARE(stored.value("ImageResolutionOption").typeId(), QMetaType::Int);

  const StoredConversionOptions back = ReadStoredConversionOptions().value();
  QCOMPARE(back.createSeparateFolder, false);
  QCOMPARE(back.imageType, 10);
  QCOMPARE(back.jpegQuality, 0.75);
  QCOMPARE(back.imageResolution, std::optional<qint64>(0));
}

void PreferencesFileTest::overwriteChoice() {
  QCOMPARE(ReadStoredOverwriteChoice(), false);  // no file
  QVERIFY(WritePreferencesFile({{"OverWriteExistingFile", true}}, kGeneralPreferencesFileFormat));
  QCOMPARE(ReadStoredOverwriteChoice(), true);
  // WritePreferencesFile replaces the whole file and merges nothing, so the overwrite key from the
  // previous write is gone.
  QVERIFY(WritePreferencesFile({{"ImageType", 4}}, kGeneralPreferencesFileFormat));
  QCOMPARE(ReadStoredOverwriteChoice(), false);  // key absent
  QVERIFY(WriteRaw(PreferencesFilePath(kGeneralPreferencesFileFormat), "garbage"));
  QCOMPARE(ReadStoredOverwriteChoice(), false);
}

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(PreferencesFileTest)
#include "tst_preferencesfile.moc"
