// Toolbar and button images drawn like template images: only the picture's
// shape is kept, painted in the text colour of the application's palette at
// the moment it is drawn, so the images stay readable on light and dark
// palettes and follow a change of palette.
#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

namespace pictavel {

// `imagePath`: a picture whose alpha channel is the shape.
QIcon TemplateIcon(const QString& imagePath);

// The colour a template image takes in `mode` under `palette`.
QColor TemplateInk(const QPalette& palette, QIcon::Mode mode);

}  // namespace pictavel
