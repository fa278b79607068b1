/*
 * Turns the alpha shape of a picture into an icon that is coloured afresh for each request.
 * TemplateIcon loads the picture into an engine that the QIcon owns; painting goes through
 * pixmap(), which scales the shape and fills it with the colour TemplateInk picks for the mode. No
 * tinted result is kept here, so a new palette takes effect at the next request.
 */
#include "widgets/TemplateIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace pictavel {
namespace {

class TemplateIconEngine : public QIconEngine {
 public:
  explicit TemplateIconEngine(QImage shape) : shape_(std::move(shape)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    if (shape_.isNull() || size.isEmpty()) return {};
    QImage tinted = shape_.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    // SourceIn takes the colour from the fill and multiplies its alpha by the shape's, so
    // transparent areas stay transparent and soft edges survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), TemplateInk(QGuiApplication::palette(), mode));
    // The painter must let go of the image before it is moved from.
    painter.end();
    return QPixmap::fromImage(std::move(tinted));
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    // Rendered in device pixels and shown in logical ones: a 24x24 rect at ratio 2 with a 2:1
    // shape gives 48x24 pixels, shown as 24x12 and centred 6 below the top.
    QPixmap image = pixmap(rect.size() * scale, mode, state);
    image.setDevicePixelRatio(scale);
    const QSize shown = image.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(QPoint(rect.x() + (rect.width() - shown.width()) / 2,
                                     rect.y() + (rect.height() - shown.height()) / 2),
                              shown),
                        image);
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return shape_.size().scaled(size, Qt::KeepAspectRatio).boundedTo(size);
  }

  QIconEngine* clone() const override { return new TemplateIconEngine(shape_); }
  QString key() const override { return QStringLiteral("PictavelTemplateIconEngine"); }

 private:
  QImage shape_;
};

}  // namespace

QColor TemplateInk(const QPalette& palette, QIcon::Mode mode) {
  switch (mode) {
    case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::ButtonText);
    case QIcon::Selected: return palette.color(QPalette::Active, QPalette::HighlightedText);
    default: return palette.color(QPalette::Active, QPalette::ButtonText);
  }
}

QIcon TemplateIcon(const QString& imagePath) { return QIcon(new TemplateIconEngine(QImage(imagePath))); }

}  // namespace pictavel
