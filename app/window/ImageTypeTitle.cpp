/*
 * Chooses the name shown for an image type, translating titles made of ordinary words and passing
 * other titles through from the format.
 */
#include "window/ImageTypeTitle.h"

namespace pictavel {

QString ImageTypeTitle(const ImageFormat& format) {
  switch (format.type) {
    case ImageType::AppleIcon:
      //% "Apple icon"
      return qtTrId("ImageTypeAppleIcon");
    case ImageType::WindowsIcon:
      //% "Windows icon"
      return qtTrId("ImageTypeWindowsIcon");
    case ImageType::XBitmap:
      //% "X bitmap"
      return qtTrId("ImageTypeXBitmap");
    case ImageType::CameraRaw:
      //% "Camera raw"
      return qtTrId("ImageTypeCameraRaw");
    case ImageType::MultiPageTIFF:
      //% "Multi-page TIFF"
      return qtTrId("ImageTypeMultiPageTIFF");
    default:
      // These titles are read as Latin-1, so they must not be stored as UTF-8 with accented
      // letters.
      return QString::fromLatin1(format.title);
  }
}

}  // namespace pictavel
