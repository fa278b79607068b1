// The dark palette the screenshot programs show the window in, the way a
// dark desktop theme hands one to Qt.
#pragma once

#include <QColor>
#include <QPalette>

namespace pictavel::shots {

inline QPalette DarkPalette() {
  QPalette palette;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(120, 120, 120);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, disabled);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  return palette;
}

}  // namespace pictavel::shots
