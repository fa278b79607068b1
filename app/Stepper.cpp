/*
 * Reduces a spin box to its arrows, keeping the number as an integer and mirroring it in a hidden
 * text field. User input reaches stepBy, which clamps through setValue and emits stepped only when
 * the value really changed. Set the range before the value, since setValue cuts a number to the
 * range in force at that moment.
 */
#include "Stepper.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace pictavel {
namespace {

// Narrower arrows are hard to hit.
constexpr int kMinimumArrowWidth = 18;

}  // namespace

Stepper::Stepper(QWidget* parent) : QAbstractSpinBox(parent) {
  // The text is still kept, so that assistive technology reads the value.
  lineEdit()->setText(QString::number(value_));
  lineEdit()->hide();
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Stepper::setValue(int value) {
  value_ = std::clamp(value, minimum_, maximum_);
  lineEdit()->setText(QString::number(value_));
  update();
}

void Stepper::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  // A maximum below the minimum collapses the range, so setRange(5, 3) gives 5 to 5 and std::clamp
  // gets ordered bounds.
  maximum_ = std::max(minimum, maximum);
  setValue(value_);
}

void Stepper::stepBy(int steps) {
  const int before = value_;
  // Computed in 64 bits so that many steps cannot overflow before the clamp: from 99998 with
  // maximum 99999, ten steps of 1 end at 99999.
  setValue(static_cast<int>(std::clamp<qint64>(qint64(value_) + qint64(steps) * singleStep_, minimum_, maximum_)));
  if (value_ != before) emit stepped();
}

QAbstractSpinBox::StepEnabled Stepper::stepEnabled() const {
  StepEnabled enabled = StepNone;
  if (!isEnabled()) return enabled;
  if (value_ < maximum_) enabled |= StepUpEnabled;
  if (value_ > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

QSize Stepper::sizeHint() const {
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  // As wide as the arrows and the frame around them.
  const QSize full = QAbstractSpinBox::sizeHint();
  option.rect = QRect(QPoint(0, 0), full);
  const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
  const int frame = style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &option, this);
  // An up arrow 14 wide inside a frame of 2 gives 18 + 4 = 22.
  return {std::max(up.width(), kMinimumArrowWidth) + 2 * frame, full.height()};
}

QSize Stepper::minimumSizeHint() const { return sizeHint(); }

void Stepper::resizeEvent(QResizeEvent* event) {
  QAbstractSpinBox::resizeEvent(event);
  lineEdit()->hide();
}

}  // namespace pictavel
