// Toolbar classes that also validate toolbar items carrying a control: the
// item and its control take the enabled state that the item's validator
// answers. Items without a control, or without a validator, are left alone.
#pragma once

#include <QToolBar>
#include <QWidgetAction>

#include <functional>

namespace pictavel {

class ValidatedViewToolbarItem : public QWidgetAction {
  Q_OBJECT

 public:
  // Answers whether the item should be enabled (the target's
  // validateToolbarItem); absent means "enabled" once a target is set.
  using Validator = std::function<bool(ValidatedViewToolbarItem*)>;

  explicit ValidatedViewToolbarItem(QObject* parent = nullptr);

  // The target of the item's control: whatever answers its action. Without
  // a target the item is never validated.
  void setTarget(QObject* target, Validator validator = {});
  QObject* target() const { return target_; }

  // Validates the item through `control` (the control that shows it).
  void validate(QWidget* control);
  // Validates the item through every control that shows it.
  void validate();

 private:
  QObject* target_ = nullptr;
  Validator validator_;
};

class ValidatedViewToolbar : public QToolBar {
  Q_OBJECT

 public:
  explicit ValidatedViewToolbar(QWidget* parent = nullptr);
  explicit ValidatedViewToolbar(const QString& title, QWidget* parent = nullptr);

  // Validates every visible item whose control sits in a widget hierarchy.
  void validateVisibleItems();
};

}  // namespace pictavel
