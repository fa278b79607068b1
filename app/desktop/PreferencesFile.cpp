/*
 * Converts between QVariant dictionaries and property lists with libplist, and keeps them in the
 * user's config folder under names built from the bundle identifier. Reading turns the bytes into
 * a libplist tree and then into nested variants; writing runs the other way and ends in an atomic
 * replacement. One value that cannot be converted fails the whole file in either direction. The
 * general-preferences functions build on this by reading the dictionary, merging their keys and
 * writing it all back. The identifier is shared state behind a mutex and is looked up anew for
 * each path, so changing it later switches to other files.
 */
#include "desktop/PreferencesFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace pictavel {
namespace {

// plist_free releases a node with everything below it, so a PlistPtr may hold only a root or a
// node not yet attached to a parent. Children obtained from a tree are borrowed and stay raw
// pointers.
struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The XML text is allocated inside libplist and has to go back through the library's own release
// function.
struct XmlBufferDeleter {
  void operator()(char* xml) const { plist_to_xml_free(xml); }
};

// For the keys, strings, data copies and dictionary iterators that libplist allocates and leaves
// to the caller to free.
struct MallocDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T, MallocDeleter>;

// Settings files are small; anything beyond this is not one of ours, and the
// parser takes a 32-bit length.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// Guards the recursive conversions against hostile nesting.
constexpr int kMaxDepth = 64;

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime& PlistEpoch() {
  static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
  return epoch;
}

// Declared ahead because containers and values call each other. The root has depth 0 and each
// container adds one, so a node at depth 64 is still converted and one at 65 fails the whole
// reading.
std::optional<QVariant> VariantFromNode(plist_t node, int depth);

std::optional<QVariant> VariantFromDict(plist_t node, int depth) {
  QVariantMap map;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node, &iter);
  MallocPtr<void> iterOwner(iter);
  for (;;) {
    char* rawKey = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(node, iter, &rawKey, &item);
    // Each round hands out a new copy of the key, which must be freed even when the loop is left
    // early; the item still belongs to the dictionary.
    MallocPtr<char> key(rawKey);
    // A null item marks the end of the dictionary, so an empty one yields an empty map, not a
    // failure.
    if (!item) break;
    std::optional<QVariant> value = VariantFromNode(item, depth + 1);
    if (!key || !value) return std::nullopt;
    map.insert(QString::fromUtf8(key.get()), *value);
  }
  return QVariant(map);
}

std::optional<QVariant> VariantFromArray(plist_t node, int depth) {
  QVariantList list;
  const uint32_t size = plist_array_get_size(node);
  for (uint32_t i = 0; i < size; ++i) {
    std::optional<QVariant> value = VariantFromNode(plist_array_get_item(node, i), depth + 1);
    if (!value) return std::nullopt;
    list.append(*value);
  }
  return QVariant(list);
}

std::optional<QVariant> VariantFromNode(plist_t node, int depth) {
  if (!node || depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return QVariant(value != 0);
    }
    case PLIST_UINT: {
      // libplist keeps negative integers in the same node type, two's
      // complement; our files never hold integers beyond the signed range.
      uint64_t raw = 0;
      plist_get_uint_val(node, &raw);
      // The cast restores the sign: a raw value of 2^64 - 5 becomes -5.
      const auto value = static_cast<qint64>(raw);
      // The smallest fitting type is chosen: 200 comes back as int, 3000000000 as qlonglong. Code
      // that checks typeId() must therefore accept both, as IntegerOf does.
      if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return QVariant(static_cast<int>(value));
      return QVariant(static_cast<qlonglong>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return QVariant(value);
    }
    case PLIST_STRING: {
      char* raw = nullptr;
      plist_get_string_val(node, &raw);
      MallocPtr<char> text(raw);
      return QVariant(QString::fromUtf8(text ? text.get() : ""));
    }
    case PLIST_DATA: {
      char* raw = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      MallocPtr<char> bytes(raw);
      // The length is passed explicitly because data may contain zero bytes, where a C string
      // would end.
      return QVariant(QByteArray(bytes ? bytes.get() : "", bytes ? static_cast<qsizetype>(length) : 0));
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // The fraction counts forward from the whole second, also before the epoch: -2 seconds with
      // 500000 microseconds gives -2000 + 500 = -1500 ms. The product is taken in 64 bits, as 32
      // would overflow after about 25 days.
      return QVariant(PlistEpoch().addMSecs(qint64(seconds) * 1000 + microseconds / 1000));
    }
    case PLIST_ARRAY:
      return VariantFromArray(node, depth);
    case PLIST_DICT:
      return VariantFromDict(node, depth);
    default:
      return std::nullopt;
  }
}

// A null result means the value cannot be stored. It passes up through the list and map
// conversions, whose own PlistPtr frees the part of the tree already built.
PlistPtr NodeFromVariant(const QVariant& value, int depth);

PlistPtr NodeFromMap(const QVariantMap& map, int depth) {
  PlistPtr dict(plist_new_dict());
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    PlistPtr item = NodeFromVariant(it.value(), depth + 1);
    if (!item) return nullptr;
    // The dictionary takes the item over.
    plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item.release());
  }
  return dict;
}

PlistPtr NodeFromList(const QVariantList& list, int depth) {
  PlistPtr array(plist_new_array());
  for (const QVariant& element : list) {
    PlistPtr item = NodeFromVariant(element, depth + 1);
    if (!item) return nullptr;
    // The array now owns the item; without release() it would be freed twice.
    plist_array_append_item(array.get(), item.release());
  }
  return array;
}

PlistPtr NodeFromVariant(const QVariant& value, int depth) {
  if (depth > kMaxDepth) return nullptr;
  // Only the exact type counts and no conversion to text is tried, so a QUrl, for example, reaches
  // the default branch and fails.
  switch (value.typeId()) {
    case QMetaType::Bool:
      return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
      // Negative values go through the unsigned constructor; the XML writer
      // prints them signed.
      return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
      // A quint64 of 2^63 or more is refused below, since VariantFromNode casts every integer to a
      // signed one.
      const qulonglong unsignedValue = value.toULongLong();
      // Beyond the signed range the value would read back negative.
      if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return nullptr;
      return PlistPtr(plist_new_uint(unsignedValue));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double real = value.toDouble();
      if (!std::isfinite(real)) return nullptr;
      return PlistPtr(plist_new_real(real));
    }
    case QMetaType::QString:
      return PlistPtr(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return PlistPtr(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
      const QDateTime time = value.toDateTime();
      if (!time.isValid()) return nullptr;
      const qint64 msecs = PlistEpoch().msecsTo(time);
      // Rounds down, not toward zero, so that the fraction is never negative: -1500 ms gives
      // -(2499 / 1000) = -2 seconds, leaving 500 ms or 500000 microseconds. VariantFromNode adds
      // the two parts back to -1500.
      const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
      // The seconds are stored in 32 bits, which reaches about 68 years to either side of 2001;
      // dates beyond that are refused rather than wrapped.
      if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return nullptr;
      const auto microseconds = static_cast<int32_t>((msecs - seconds * 1000) * 1000);
      return PlistPtr(plist_new_date(static_cast<int32_t>(seconds), microseconds));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
      return NodeFromList(value.toList(), depth);
    case QMetaType::QVariantMap:
      return NodeFromMap(value.toMap(), depth);
    default:
      return nullptr;
  }
}

// The folder is made on every access so that a first write finds it.
bool EnsurePreferencesFolder() {
  const QString folder = PreferencesFolderPath();
  // mkpath also succeeds when the folder already exists, so repeated calls do no harm.
  return !folder.isEmpty() && QDir().mkpath(folder);
}

struct BundleIdentifierSetting {
  QMutex mutex;
  QString identifier = QLatin1String(kDefaultBundleIdentifier);
};

// A function-local static is built on first use, and the language makes that initialization
// thread-safe, so the first caller may be on any thread.
BundleIdentifierSetting& TheBundleIdentifier() {
  static BundleIdentifierSetting setting;
  return setting;
}

}  // namespace

std::optional<qint64> IntegerOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
      return value.toLongLong();
    case QMetaType::Double: {
      const double real = std::trunc(value.toDouble());
      // The bound lies just under 2^63, about 9.223e18, because casting a larger real to qint64 is
      // undefined. The negated comparison rejects NaN as well, for which every ordering test is
      // false.
      if (!(std::fabs(real) < 9.2e18)) return std::nullopt;
      return static_cast<qint64>(real);
    }
    default:
      return std::nullopt;
  }
}

// A bool is not taken as a number here, unlike in IntegerOf: a stored true does not become a
// quality of 1.0.
std::optional<double> RealOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return value.toDouble();
    default:
      return std::nullopt;
  }
}

// Any whole number other than 0 counts as true; reals and texts count as absent.
std::optional<bool> BoolOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
      return value.toLongLong() != 0;
    default:
      return std::nullopt;
  }
}

QString BundleIdentifier() {
  BundleIdentifierSetting& setting = TheBundleIdentifier();
  const QMutexLocker lock(&setting.mutex);
  // The copy to return is made before the lock is released, so the caller holds a text of its own.
  return setting.identifier;
}

void SetBundleIdentifier(const QString& identifier) {
  BundleIdentifierSetting& setting = TheBundleIdentifier();
  const QMutexLocker lock(&setting.mutex);
  // The identifier becomes part of a file name: it may not lead elsewhere.
  const bool usable = !identifier.isEmpty() && !identifier.contains(u'/') && !identifier.contains(QChar(0)) &&
                      identifier != QLatin1String(".") && identifier != QLatin1String("..");
  setting.identifier = usable ? identifier : QString::fromLatin1(kDefaultBundleIdentifier);
}

QString PreferencesFolderPath() {
  // This location includes the application's name, so that name must be set before the first call,
  // or the folder changes with it.
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString PreferencesFilePath(const QString& fileNameFormat) {
  QString name = fileNameFormat;
  // With the identifier app.demo, "%@-Pref.plist" becomes "app.demo-Pref.plist".
  name.replace(QLatin1String("%@"), BundleIdentifier());
  return QDir(PreferencesFolderPath()).filePath(name);
}

std::optional<QVariantMap> ReadPreferencesFile(const QString& fileNameFormat) {
  if (!EnsurePreferencesFolder()) return std::nullopt;
  const QString path = PreferencesFilePath(fileNameFormat);
  // Only a regular file: opening a pipe put in its place would block.
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  if (file.size() <= 0 || file.size() > kMaxFileSize) return std::nullopt;
  // Asks for one byte more than allowed: if the file grew after the size check, the extra byte
  // shows it and the content is refused instead of being cut.
  const QByteArray bytes = file.read(kMaxFileSize + 1);
  if (bytes.isEmpty() || bytes.size() > kMaxFileSize) return std::nullopt;

  plist_t rawRoot = nullptr;
  plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &rawRoot);
  PlistPtr root(rawRoot);
  // A failed parse leaves the root null, so the parser's return code need not be looked at.
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  std::optional<QVariant> dictionary = VariantFromNode(root.get(), 0);
  if (!dictionary) return std::nullopt;
  return dictionary->toMap();
}

bool WritePreferencesFile(const QVariantMap& dictionary, const QString& fileNameFormat) {
  if (!EnsurePreferencesFolder()) return false;
  // The whole dictionary is converted before the target is opened, so an unsupported value leaves
  // the existing file untouched.
  PlistPtr root = NodeFromMap(dictionary, 0);
  if (!root) return false;

  char* rawXml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &rawXml, &length);
  std::unique_ptr<char, XmlBufferDeleter> xml(rawXml);
  if (!xml || length == 0) return false;

  // QSaveFile writes a temporary file beside the target and renames it over
  // the target on commit; an abandoned QSaveFile removes its temporary file.
  QSaveFile file(PreferencesFilePath(fileNameFormat));
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short count, as on a full disk, is a failure too; committing then would replace the good
  // file with a truncated one.
  if (file.write(xml.get(), length) != qint64(length)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QVariantMap DefaultGeneralPreferences() {
  return {
      {pref::kCreateSeparateFolder, true},
      {pref::kImageType, 4},
      {pref::kJPEGQuality, 0.8},
      {pref::kImageResolutionOption, 200},
      {pref::kColorModel, 1},
      {pref::kOverWriteExistingFile, false},
      {pref::kProcessingType, 1},
      {pref::kPassword, QString()},
  };
}

// Each option is checked by itself, so one bad entry does not affect the others. A missing key
// yields an invalid QVariant, which the readers answer with nullopt, and the struct's default
// stays.
StoredConversionOptions StoredConversionOptionsFrom(const QVariantMap& preferences) {
  StoredConversionOptions options;
  if (auto separate = BoolOf(preferences.value(pref::kCreateSeparateFolder))) options.createSeparateFolder = *separate;
  if (auto type = IntegerOf(preferences.value(pref::kImageType));
      type && *type >= std::numeric_limits<int>::min() && *type <= std::numeric_limits<int>::max())
    options.imageType = static_cast<int>(*type);
  // A quality of 85 is ignored and 0.9 stays; a whole number 1 is accepted as 1.0.
  if (auto quality = RealOf(preferences.value(pref::kJPEGQuality)); quality && *quality >= 0.0 && *quality <= 1.0)
    options.jpegQuality = *quality;
  // Copied without a default so that the caller can tell a missing resolution from a stored 0.
  // After WriteStoredConversionOptions has saved a nullopt, it reads back as 0.
  options.imageResolution = IntegerOf(preferences.value(pref::kImageResolutionOption));
  return options;
}

std::optional<StoredConversionOptions> ReadStoredConversionOptions() {
  const std::optional<QVariantMap> preferences = ReadPreferencesFile(kGeneralPreferencesFileFormat);
  if (!preferences) return std::nullopt;
  return StoredConversionOptionsFrom(*preferences);
}

bool WriteStoredConversionOptions(const StoredConversionOptions& options) {
  return WriteGeneralPreferences({
      {pref::kCreateSeparateFolder, options.createSeparateFolder},
      {pref::kImageType, options.imageType},
      {pref::kJPEGQuality, options.jpegQuality},
      {pref::kImageResolutionOption, static_cast<qlonglong>(options.imageResolution.value_or(0))},
  });
}

bool WriteGeneralPreferences(const QVariantMap& values) {
  // An unreadable file is replaced: there is nothing in it to keep.
  QVariantMap preferences = ReadPreferencesFile(kGeneralPreferencesFileFormat).value_or(QVariantMap());
  // insert replaces the value of an existing key, so `values` wins over the file.
  for (auto it = values.cbegin(); it != values.cend(); ++it) preferences.insert(it.key(), it.value());
  // Done after the merge, so that it drops a password from the caller as well as one from the old
  // file.
  preferences.remove(QLatin1String(pref::kPassword));
  return WritePreferencesFile(preferences, kGeneralPreferencesFileFormat);
}

bool ReadStoredOverwriteChoice() {
  const QVariantMap preferences =
      ReadPreferencesFile(kGeneralPreferencesFileFormat).value_or(DefaultGeneralPreferences());
  // An unreadable file has already been replaced by the defaults above; the false here covers a
  // file that lacks the key or holds another kind of value under it.
  return BoolOf(preferences.value(pref::kOverWriteExistingFile)).value_or(false);
}

}  // namespace pictavel
