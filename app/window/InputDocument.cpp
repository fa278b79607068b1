/*
 * Decides which paths count as input and which folders as packages, and gathers what the list
 * shows about an opened document. ReadDocumentFacts takes the page count, then the first page's
 * size, and has RenderIcon draw the preview from that same page. FileTypeIcon needs only a path,
 * so it also works where no page can be drawn.
 */
#include "window/InputDocument.h"

#include <QFileIconProvider>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QSet>

#include <cmath>
#include <vector>

#include "pictavel/PdfDocument.h"

namespace pictavel {
namespace {

// Scale of the rendered icon, so that it stays sharp on high-density screens.
constexpr int kIconScale = 2;

// Falls back to the media box when the crop box is empty. The media box may be empty as well, so
// RenderIcon checks the result again.
platform::BoxRect UsableBox(const platform::PageGeometry& page) {
  const auto& crop = page.cropBox;
  return crop.width > 0 && crop.height > 0 ? crop : page.mediaBox;
}

std::optional<QImage> RenderIcon(const platform::PdfDocument& document, const platform::PageGeometry& page) {
  const platform::BoxRect box = UsableBox(page);
  if (box.width <= 0 || box.height <= 0) return std::nullopt;
  // Adding 180 before the second remainder handles negative angles: -90 and 270 both give 90, a
  // quarter turn, while 180 gives 0.
  const bool quarterTurn = ((page.rotation % 180) + 180) % 180 == 90;
  const double uprightWidth = quarterTurn ? box.height : box.width;
  const double uprightHeight = quarterTurn ? box.width : box.height;
  const int side = kIconPoints * kIconScale;
  const int margin = kIconScale;  // room for the page's frame
  // The smaller ratio makes the whole page fit. With a 42 point icon, side is 84 and 80 pixels are
  // usable, so a 612 by 792 page is drawn 62 by 80.
  const double scale = std::min((side - 2 * margin) / uprightWidth, (side - 2 * margin) / uprightHeight);
  // A very narrow page could round to 0 pixels, so each side is at least 1.
  const int width = std::max(1, static_cast<int>(std::lround(uprightWidth * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(uprightHeight * scale)));

  // White page, drawn over by the renderer: A R G B bytes, premultiplied.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0xFF);
  platform::PageBitmap bitmap{pixels.data(), width, height, static_cast<std::size_t>(width) * 4,
                              platform::ColorSpaceModel::RGB};
  if (!document.DrawPage(1, box, page.rotation, scale, bitmap)) return std::nullopt;

  QImage pageImage(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(y) * bitmap.bytesPerRow;
    auto* dst = reinterpret_cast<QRgb*>(pageImage.scanLine(y));
    // The buffer has a fixed byte order while QRgb is a native integer, so each pixel is repacked
    // rather than copied.
    for (int x = 0; x < width; ++x, src += 4) dst[x] = qRgba(src[1], src[2], src[3], src[0]);
  }

  QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  const QRect target((side - width) / 2, (side - height) / 2, width, height);
  painter.drawImage(target, pageImage);
  painter.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
  // Half a pixel outwards puts the frame in the margin, where it does not cover the page.
  painter.drawRect(QRectF(target).adjusted(-0.5, -0.5, 0.5, 0.5));
  painter.end();
  // Set only after painting, so that the coordinates above count real pixels.
  icon.setDevicePixelRatio(kIconScale);
  return icon;
}

}  // namespace

bool IsSupportedInputFile(const QString& path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  if (suffix == QLatin1String("pdf") || suffix == QLatin1String("ai")) return true;
  // Any other suffix is refused without looking inside; only files without a suffix have their
  // content examined.
  if (!info.suffix().isEmpty() || info.isDir()) return false;
  return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent).inherits(QStringLiteral("application/pdf"));
}

bool IsPackageFolder(const QFileInfo& folder) {
  static const QSet<QString> kPackageSuffixes{
      QStringLiteral("app"),       QStringLiteral("bundle"),  QStringLiteral("framework"),
      QStringLiteral("plugin"),    QStringLiteral("kext"),    QStringLiteral("pkg"),
      QStringLiteral("mpkg"),      QStringLiteral("rtfd"),    QStringLiteral("pages"),
      QStringLiteral("numbers"),   QStringLiteral("key"),     QStringLiteral("photoslibrary"),
      QStringLiteral("xcodeproj"), QStringLiteral("xcworkspace"), QStringLiteral("playground"),
      QStringLiteral("appdir"),    QStringLiteral("band"),    QStringLiteral("logicx")};
  // Suffixes are compared in lower case, and an ordinary file with such a suffix is no package.
  return folder.isDir() && kPackageSuffixes.contains(folder.suffix().toLower());
}

// Stops at the first thing missing and returns what it has: the page count is kept even when the
// first page cannot be fetched.
DocumentFacts ReadDocumentFacts(const platform::PdfDocument& document) {
  DocumentFacts facts;
  facts.pageCount = document.NumberOfPages();
  if (facts.pageCount < 1) return facts;
  const std::optional<platform::PageGeometry> page = document.GetPage(1);
  if (!page) return facts;
  const platform::BoxRect box = UsableBox(*page);
  facts.width = static_cast<float>(box.width);
  facts.height = static_cast<float>(box.height);
  facts.icon = RenderIcon(document, *page);
  return facts;
}

QImage FileTypeIcon(const QString& path) {
  const QFileInfo info(path);
  const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
  // Tries the theme's icon for the exact type, then its generic one; the platform's file icon is
  // the last resort before a null image.
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QFileIconProvider().icon(info);
  if (icon.isNull()) return {};
  // The ratio of 2 asks for twice the pixels per point, matching the rendered previews.
  return icon.pixmap(QSize(kIconPoints, kIconPoints), 2.0).toImage();
}

}  // namespace pictavel
