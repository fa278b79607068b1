// The main window's size, place and maximized state, kept in the general
// preferences file from one launch to the next.
#pragma once

#include <QList>
#include <QRect>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace pictavel {

struct WindowPlacement {
  QRect frame;  // the window's area when neither maximized nor full screen
  bool maximized = false;
};

// nullopt when the values are absent, of another kind, or of no size.
std::optional<WindowPlacement> WindowPlacementFrom(const QVariantMap& preferences);
QVariantMap WindowPlacementValues(const WindowPlacement& placement);

// `frame` moved and shrunk onto the available area that holds most of it
// (the first one when it lies on none): a screen that has gone, or become
// smaller, never leaves the window out of reach.
QRect FitOntoScreens(const QRect& frame, const QList<QRect>& availableAreas);

// The window's placement now, and the stored one put back onto the
// screens there are (before the window is shown).
WindowPlacement CurrentPlacement(const QWidget& window);
void RestorePlacement(QWidget& window, const WindowPlacement& placement);

}  // namespace pictavel
