/*
 * Gives toolbar items and their controls the enabled state that a validator answers. The toolbar
 * goes through its actions, picks the visible items of this type and hands each one its control;
 * the item then asks its validator and applies the answer to both. Until setTarget has supplied a
 * target, validation changes nothing.
 */
#include "widgets/VNLValidatedViewToolbar.h"

namespace pictavel {

VNLValidatedViewToolbarItem::VNLValidatedViewToolbarItem(QObject* parent) : QWidgetAction(parent) {}

void VNLValidatedViewToolbarItem::setTarget(QObject* target, Validator validator) {
  target_ = target;
  validator_ = std::move(validator);
}

void VNLValidatedViewToolbarItem::validate(QWidget* control) {
  if (control == nullptr || target_ == nullptr) return;
  const bool enabled = validator_ ? validator_(this) : true;
  setEnabled(enabled);
  control->setEnabled(enabled);
}

void VNLValidatedViewToolbarItem::validate() {
  for (QWidget* control : createdWidgets()) validate(control);
  // createdWidgets() holds only what createWidget() made, so the default widget needs its own
  // call.
  if (defaultWidget() != nullptr) validate(defaultWidget());
}

VNLValidatedViewToolbar::VNLValidatedViewToolbar(QWidget* parent) : QToolBar(parent) {}

VNLValidatedViewToolbar::VNLValidatedViewToolbar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

void VNLValidatedViewToolbar::validateVisibleItems() {
  for (QAction* action : actions()) {
    auto* item = qobject_cast<VNLValidatedViewToolbarItem*>(action);
    if (item == nullptr || !item->isVisible()) continue;
    QWidget* control = widgetForAction(item);
    if (control != nullptr && control->parentWidget() != nullptr) item->validate(control);
  }
}

}  // namespace pictavel
