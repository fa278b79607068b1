/*
 * Keeps the enabled state of toolbar items and of the widgets showing them in step with a
 * validator callback. validateVisibleItems reaches the control inside this toolbar, while an
 * item's own validate() covers its controls wherever they are; both end in validate(control),
 * which needs a target set beforehand.
 */
#include "widgets/ValidatedViewToolbar.h"

namespace pictavel {

ValidatedViewToolbarItem::ValidatedViewToolbarItem(QObject* parent) : QWidgetAction(parent) {}

void ValidatedViewToolbarItem::setTarget(QObject* target, Validator validator) {
  target_ = target;
  validator_ = std::move(validator);
}

void ValidatedViewToolbarItem::validate(QWidget* control) {
  if (control == nullptr || target_ == nullptr) return;
  const bool enabled = validator_ ? validator_(this) : true;
  setEnabled(enabled);
  control->setEnabled(enabled);
}

void ValidatedViewToolbarItem::validate() {
  for (QWidget* control : createdWidgets()) validate(control);
  if (defaultWidget() != nullptr) validate(defaultWidget());
}

ValidatedViewToolbar::ValidatedViewToolbar(QWidget* parent) : QToolBar(parent) {}

ValidatedViewToolbar::ValidatedViewToolbar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

void ValidatedViewToolbar::validateVisibleItems() {
  for (QAction* action : actions()) {
    auto* item = qobject_cast<ValidatedViewToolbarItem*>(action);
    // Separators and plain actions fail the cast and keep their state; hidden items are not asked
    // until they are shown and validated again.
    if (item == nullptr || !item->isVisible()) continue;
    QWidget* control = widgetForAction(item);
    if (control != nullptr && control->parentWidget() != nullptr) item->validate(control);
  }
}

}  // namespace pictavel
