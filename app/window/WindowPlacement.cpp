/*
 * Carries a window's frame and maximized flag to and from a preferences map, and puts a stored
 * frame back onto the screens present. Reading rejects the placement as a whole when a number is
 * missing or out of bounds, so a caller gets a complete frame or nothing. Restoring fits the frame
 * to a screen before it touches the window.
 */
#include "window/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "desktop/PreferencesFile.h"

namespace pictavel {
namespace {

// Widened before multiplying, so two large sides cannot overflow int; rectangles that do not meet
// count as 0.
qint64 Area(const QRect& rect) { return rect.isEmpty() ? 0 : qint64{rect.width()} * rect.height(); }

}  // namespace

std::optional<WindowPlacement> WindowPlacementFrom(const QVariantMap& preferences) {
  const auto x = IntegerOf(preferences.value(QLatin1String(pref::kWindowX)));
  const auto y = IntegerOf(preferences.value(QLatin1String(pref::kWindowY)));
  const auto width = IntegerOf(preferences.value(QLatin1String(pref::kWindowWidth)));
  const auto height = IntegerOf(preferences.value(QLatin1String(pref::kWindowHeight)));
  if (!x || !y || !width || !height) return std::nullopt;
  constexpr qint64 kLimit = 1 << 20;  // far beyond any desktop, and safe to add up
  for (qint64 value : {*x, *y}) {
    if (value < -kLimit || value > kLimit) return std::nullopt;
  }
  if (*width <= 0 || *height <= 0 || *width > kLimit || *height > kLimit) return std::nullopt;
  WindowPlacement placement;
  placement.frame = QRect(int(*x), int(*y), int(*width), int(*height));
  placement.maximized = BoolOf(preferences.value(QLatin1String(pref::kWindowMaximized))).value_or(false);
  return placement;
}

QVariantMap WindowPlacementValues(const WindowPlacement& placement) {
  return {
      {QLatin1String(pref::kWindowX), placement.frame.x()},
      {QLatin1String(pref::kWindowY), placement.frame.y()},
      {QLatin1String(pref::kWindowWidth), placement.frame.width()},
      {QLatin1String(pref::kWindowHeight), placement.frame.height()},
      {QLatin1String(pref::kWindowMaximized), placement.maximized},
  };
}

QRect FitOntoScreens(const QRect& frame, const QList<QRect>& availableAreas) {
  if (availableAreas.isEmpty()) return frame;
  QRect screen = availableAreas.first();
  qint64 best = 0;
  for (const QRect& area : availableAreas) {
    // Strictly greater, so the first area wins a tie and stays the choice when the frame lies on
    // none.
    if (const qint64 shared = Area(area.intersected(frame)); shared > best) {
      best = shared;
      screen = area;
    }
  }
  const int width = std::min(frame.width(), screen.width());
  const int height = std::min(frame.height(), screen.height());
  // The size was cut to the screen first, so the upper bound is not below the lower one, as
  // std::clamp requires. On a screen 1920 wide starting at 0, a frame 800 wide stored at x 3000
  // moves to 1120.
  const int x = std::clamp(frame.x(), screen.left(), screen.left() + screen.width() - width);
  const int y = std::clamp(frame.y(), screen.top(), screen.top() + screen.height() - height);
  return {x, y, width, height};
}

WindowPlacement CurrentPlacement(const QWidget& window) {
  const bool enlarged = window.isMaximized() || window.isFullScreen();
  // While enlarged, geometry() would give the enlarged area and lose the size to return to.
  return {enlarged ? window.normalGeometry() : window.geometry(), window.isMaximized()};
}

void RestorePlacement(QWidget& window, const WindowPlacement& placement) {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  window.setGeometry(FitOntoScreens(placement.frame, areas));
  // Added to the state after the frame is set, so the window has that frame to go back to when it
  // is no longer maximized.
  if (placement.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

}  // namespace pictavel
