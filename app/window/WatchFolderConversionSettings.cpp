/*
 * Turns the stored general preferences into the request template that watch batches convert with.
 * The stored map first goes through GeneralPreferencesInUse; the values are then read from its
 * result, checked and written into the caller's settings. A missing or unusable value falls back
 * to a default instead of failing, so no error is reported to the caller.
 */
#include "window/WatchFolderConversionSettings.h"

#include <algorithm>

#include "window/GeneralPreferencesInUse.h"
#include "window/ImageTypeRules.h"
#include "widgets/NumberFields.h"
#include "desktop/PreferencesFile.h"

namespace pictavel {
namespace {

constexpr std::int64_t kWatchResolution = 200;
constexpr double kWatchQuality = 0.8;

}  // namespace

void GetConversionSettingsForWatchFolder(const QVariantMap& stored, const QString& password,
                                         WatchSettings* settings) {
  // The values the preferences window shows: one edited by hand outside its
  // range is replaced there and here alike.
  const QVariantMap snapshot = GeneralPreferencesInUse(stored);
  ImageConversion& request = settings->request;
  // Starts from a fresh request, so nothing of an earlier fill survives in fields that are set
  // only conditionally below, such as the resize options.
  request = ImageConversion{};
  ImageConversionOptions& options = request.options;
  bool ok = false;
  const int type = snapshot.value(QLatin1String(pref::kImageType)).toInt(&ok);
  options.imageType = ok ? ImageTypeOfCode(type) : ImageType::JPEG;

  options.resolution = kWatchResolution;
  const qlonglong resolution = snapshot.value(QLatin1String(pref::kImageResolutionOption)).toLongLong(&ok);
  // As the window's own check: beyond it a page bitmap could take
  // gigabytes, so a hand-edited file cannot ask for it.
  if (ok && TypeUsesChosenResolution(options.imageType) && IsAcceptedResolution(resolution))
    options.resolution = resolution;

  if (TypeUsesQuality(options.imageType)) {
    const double quality = snapshot.value(QLatin1String(pref::kJPEGQuality)).toDouble(&ok);
    // A stored 1.7 becomes 1.0, while a value that is no number gives 0.8.
    options.compressionQuality = ok ? std::clamp(quality, 0.0, 1.0) : kWatchQuality;
  }
  options.colorModel = ColorModel::RGB;
  options.pages = PageSet();

  const double width = FloatingValue(snapshot.value(QLatin1String(pref::kWidth)).toString());
  const double height = FloatingValue(snapshot.value(QLatin1String(pref::kHeight)).toString());
  // One side may be 0 if the other is positive: 800 and 0 turn resizing on, but 0 and 0, or 800
  // and -1, leave the resize fields as they were.
  if ((width != 0.0 || height != 0.0) && width >= 0.0 && height >= 0.0) {
    request.resizeEnabled = true;
    request.resizeOptions.width = width;
    request.resizeOptions.height = height;
    request.resizeOptions.sizeUnit = SizeUnitFromCode(snapshot.value(QLatin1String(pref::kInputType)).toInt());
  }
  request.overwriteExisting = snapshot.value(QLatin1String(pref::kOverWriteExistingFile), false).toBool();
  settings->createSeparateFolder = snapshot.value(QLatin1String(pref::kCreateSeparateFolder), true).toBool();
  settings->password = password.toStdString();
}

}  // namespace pictavel
