// Property-list settings files in the per-user config folder: the general
// preferences file and the watch-folder preferences file share these
// operations. A file is always replaced whole and atomically, so a reader on
// another thread sees either the old or the new content, never a mix.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace pictavel {

// The application's bundle identifier names the settings files. It is a
// setting of the application: start-up may replace the default with
// SetBundleIdentifier before any file is read. Both are safe on any thread.
inline constexpr char kDefaultBundleIdentifier[] = "org.pictavel.Pictavel";
QString BundleIdentifier();
// An empty identifier, or one that is not a plain name, sets the default.
void SetBundleIdentifier(const QString& identifier);

// File name formats; "%@" stands for the bundle identifier.
inline constexpr char kGeneralPreferencesFileFormat[] = "%@-Pref.plist";
inline constexpr char kWatchFolderPreferencesFileFormat[] = "%@-WatchFolderPref.plist";

// Keys of the general preferences file.
namespace pref {
inline constexpr char kCreateSeparateFolder[] = "CreateSeparateFolder";    // bool
inline constexpr char kImageType[] = "ImageType";                          // integer
inline constexpr char kJPEGQuality[] = "JPEGQuality";                      // real, 0..1
inline constexpr char kImageResolutionOption[] = "ImageResolutionOption";  // integer, dpi
inline constexpr char kColorModel[] = "ColorModel";                        // integer
inline constexpr char kOverWriteExistingFile[] = "OverWriteExistingFile";  // bool
inline constexpr char kProcessingType[] = "ProcessingType";                // integer
inline constexpr char kPassword[] = "Password";                            // string
inline constexpr char kInputType[] = "InputType";                          // integer, size unit
inline constexpr char kWidth[] = "Width";                                  // string
inline constexpr char kHeight[] = "Height";                                // string
// The main window as it was left: its area when not maximized, and whether
// it was maximized.
inline constexpr char kWindowX[] = "WindowX";                              // integer
inline constexpr char kWindowY[] = "WindowY";                              // integer
inline constexpr char kWindowWidth[] = "WindowWidth";                      // integer
inline constexpr char kWindowHeight[] = "WindowHeight";                    // integer
inline constexpr char kWindowMaximized[] = "WindowMaximized";              // bool
// The adding options beside the list.
inline constexpr char kAddFromSubfolders[] = "AddFromSubfolders";          // bool
inline constexpr char kKeepFolderStructure[] = "KeepFolderStructure";      // bool
}  // namespace pref

// The folder holding the settings files:
// QStandardPaths::AppConfigLocation, which XDG_CONFIG_HOME redirects.
QString PreferencesFolderPath();

// Full path of the file named by `fileNameFormat` filled with the bundle
// identifier.
QString PreferencesFilePath(const QString& fileNameFormat);

// Reads the file as a dictionary. nullopt when the folder cannot be made, or
// the file is missing, unreadable, damaged or holds anything but a
// dictionary at its top level. Values come back as bool, int (qlonglong when
// beyond 32 bits), double, QString, QByteArray (data), QDateTime (date, whole seconds in XML),
// QVariantList (array) and QVariantMap (dictionary).
std::optional<QVariantMap> ReadPreferencesFile(const QString& fileNameFormat);

// Replaces the file with `dictionary` as an XML property list, atomically:
// on failure the previous file stays as it was. Accepts the value types
// ReadPreferencesFile yields (any integer type, float, QStringList too);
// anything else (or a real that is not finite) fails the write and writes
// nothing.
bool WritePreferencesFile(const QVariantMap& dictionary, const QString& fileNameFormat);

// Readers of single values: a value of another kind counts as absent. Reals
// are truncated toward zero as whole numbers.
std::optional<qint64> IntegerOf(const QVariant& value);
std::optional<double> RealOf(const QVariant& value);
std::optional<bool> BoolOf(const QVariant& value);

// A fresh dictionary of the built-in general preferences: the eight keys
// that have a default.
QVariantMap DefaultGeneralPreferences();

// The main window's four options as they are kept between runs.
struct StoredConversionOptions {
  bool createSeparateFolder = true;
  int imageType = 4;
  double jpegQuality = 0.9;
  // nullopt: the file holds no resolution, so the fourth entry of the
  // resolution list is selected.
  std::optional<qint64> imageResolution;
};

// The main window's options from the general preferences file, with the
// main window's fallbacks for absent keys (a quality outside 0..1 counts as
// absent). nullopt when the file cannot be read: the window then keeps the
// values of its layout.
std::optional<StoredConversionOptions> ReadStoredConversionOptions();

// The same reading from a dictionary already read.
StoredConversionOptions StoredConversionOptionsFrom(const QVariantMap& preferences);

// Writes the four keys of `options` into the general preferences file
// (imageResolution nullopt is stored as 0), keeping every other key it
// holds: the preferences window's values must survive the save at quit.
bool WriteStoredConversionOptions(const StoredConversionOptions& options);

// Writes `values` into the general preferences file, keeping the keys it
// does not name. A "Password" is never written to a file (it belongs in
// the keyring) and one found there is removed.
bool WriteGeneralPreferences(const QVariantMap& values);

// Whether exports replace existing output files: "OverWriteExistingFile" of
// the general preferences file; false when absent or when the file cannot be
// read. Safe to call from any thread.
bool ReadStoredOverwriteChoice();

}  // namespace pictavel
