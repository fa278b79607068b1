// The general preferences as the conversions use them. A value edited by
// hand outside its range, of the wrong kind or absent is replaced by the
// value that is used in its place, so that the windows show what the main
// window's exports and the watch folder will do.
#pragma once

#include <QVariantMap>

#include "pictavel/ImageConversion.h"

namespace pictavel {

// Resolutions outside this range are never used; the fallback is used in
// their place.
inline constexpr qint64 kLowestUsableResolution = kLowestResolution;
inline constexpr qint64 kHighestUsableResolution = kHighestResolution;
inline constexpr qint64 kFallbackResolution = 200;
inline constexpr double kFallbackQuality = 0.9;

// Every key of the general preferences but "Password", which passes
// through as stored: "CreateSeparateFolder" and "OverWriteExistingFile"
// (bool), "ImageType" (an offered type, else JPEG), "JPEGQuality" (0..1,
// else 0.9), "ImageResolutionOption" (1..4608, else 200), "ColorModel"
// (1..3, else RGB), "ProcessingType" (1 or 2, else 1), "InputType" (2..6,
// else points), "Width" and "Height" (the text when it reads as a size
// above 0, else empty). Keys of no meaning here are dropped.
QVariantMap GeneralPreferencesInUse(const QVariantMap& stored);

// True for a resolution text that is a whole number in the usable range.
bool IsUsableResolutionText(const QString& text);

}  // namespace pictavel
