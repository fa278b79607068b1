/*
 * Turns stored preferences into a complete set of usable values. Small helpers read each value,
 * check its kind and range, and supply a fallback when it does not fit. The result is built
 * afresh, so unknown keys drop out and the stored map stays unchanged. A typed resolution is
 * judged against the same limits.
 */
#include "window/GeneralPreferencesInUse.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

#include "window/ImageTypeRules.h"
#include "widgets/NumberFields.h"
#include "desktop/PreferencesFile.h"

namespace pictavel {
namespace {

// A value out of range is replaced by the fallback, not moved to the nearest limit: a stored
// resolution of 5000 becomes 200, not 4608.
qint64 IntegerIn(const QVariantMap& stored, const char* key, qint64 low, qint64 high, qint64 fallback) {
  const std::optional<qint64> value = IntegerOf(stored.value(QLatin1String(key)));
  return value && *value >= low && *value <= high ? *value : fallback;
}

bool BoolIn(const QVariantMap& stored, const char* key, bool fallback) {
  return BoolOf(stored.value(QLatin1String(key))).value_or(fallback);
}

double QualityOf(const QVariantMap& stored) {
  const std::optional<double> quality = RealOf(stored.value(QLatin1String(pref::kJPEGQuality)));
  // Both comparisons are false for a NaN, so that too ends in the fallback.
  return quality && *quality >= 0.0 && *quality <= 1.0 ? *quality : kFallbackQuality;
}

// Accepts a size stored as text or as a number. Text that reads as a finite size above 0 is
// returned just as stored; a number such as 12.5 becomes "12.5".
QString SizeOf(const QVariantMap& stored, const char* key) {
  const QVariant value = stored.value(QLatin1String(key));
  QString text;
  if (value.typeId() == QMetaType::QString) {
    text = value.toString();
  } else if (const std::optional<double> number = RealOf(value)) {
    text = QString::number(*number);
  }
  const double size = FloatingValue(text);
  return std::isfinite(size) && size > 0.0 ? text : QString();
}

}  // namespace

QVariantMap GeneralPreferencesInUse(const QVariantMap& stored) {
  // The range check keeps the narrowing to int lossless. A code within the range may still belong
  // to a type that is not offered, hence the second check below.
  const int type = static_cast<int>(IntegerIn(stored, pref::kImageType, 1, kLastImageType, CodeOf(ImageType::JPEG)));
  QVariantMap used{
      {QLatin1String(pref::kCreateSeparateFolder), BoolIn(stored, pref::kCreateSeparateFolder, true)},
      {QLatin1String(pref::kImageType), IsOfferedImageType(type) ? type : CodeOf(ImageType::JPEG)},
      {QLatin1String(pref::kJPEGQuality), QualityOf(stored)},
      {QLatin1String(pref::kImageResolutionOption),
       IntegerIn(stored, pref::kImageResolutionOption, kLowestUsableResolution, kHighestUsableResolution,
                 kFallbackResolution)},
      {QLatin1String(pref::kColorModel),
       static_cast<int>(IntegerIn(stored, pref::kColorModel, CodeOf(ColorModel::RGB), CodeOf(ColorModel::Gray),
                                 CodeOf(ColorModel::RGB)))},
      {QLatin1String(pref::kOverWriteExistingFile), BoolIn(stored, pref::kOverWriteExistingFile, false)},
      {QLatin1String(pref::kProcessingType), static_cast<int>(IntegerIn(stored, pref::kProcessingType, 1, 2, 1))},
      {QLatin1String(pref::kInputType),
       static_cast<int>(IntegerIn(stored, pref::kInputType, CodeOf(SizeUnit::Pixels), CodeOf(SizeUnit::Points),
                                 CodeOf(SizeUnit::Points)))},
      {QLatin1String(pref::kWidth), SizeOf(stored, pref::kWidth)},
      {QLatin1String(pref::kHeight), SizeOf(stored, pref::kHeight)},
  };
  // An absent password stays absent instead of becoming an empty entry.
  if (stored.contains(QLatin1String(pref::kPassword)))
    used.insert(QLatin1String(pref::kPassword), stored.value(QLatin1String(pref::kPassword)));
  return used;
}

bool IsUsableResolutionText(const QString& text) {
  // Surrounding spaces and a leading plus are allowed, so " +300 " passes, while "-3", "300.5" and
  // "300 dpi" fail before any number is read.
  static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+]?[0-9]+\\s*$"));
  if (!wholeNumber.match(text).hasMatch()) return false;
  const qint64 value = WholeNumberValue(text);
  return value >= kLowestUsableResolution && value <= kHighestUsableResolution;
}

}  // namespace pictavel
