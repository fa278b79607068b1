/*
 * A narrow pair of up and down arrows built on QAbstractSpinBox, with the line edit hidden and the
 * painting and mouse handling done here. Steps from the mouse, the repeat timer and the base
 * class's keys all reach stepBy, which goes through setValue and emits stepped() only if the value
 * moved. A press sets pressedStep_ and starts repeat_; release or leaving the widget clears both,
 * and paintEvent draws the held arrow from pressedStep_.
 */
#include "widgets/Stepper.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace pictavel {
namespace {

// Narrower arrows are hard to hit.
constexpr int kArrowWidth = 18;
// Holding an arrow steps again after this long, then at the faster rate.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 60;

}  // namespace

Stepper::Stepper(QWidget* parent) : QAbstractSpinBox(parent) {
  // The text is still kept, so that assistive technology reads the value.
  lineEdit()->setText(QString::number(value_));
  lineEdit()->hide();
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Reached with Tab only, so a click on an arrow leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Each press restarts the timer with the long delay, and the first timeout shortens it: a held
  // arrow steps at 0, 400, 460 and 520 ms.
  connect(&repeat_, &QTimer::timeout, this, [this] {
    repeat_.setInterval(kRepeatMs);
    if (pressedStep_ != 0) stepBy(pressedStep_);
  });
}

void Stepper::setValue(int value) {
  value_ = std::clamp(value, minimum_, maximum_);
  lineEdit()->setText(QString::number(value_));
  update();
}

void Stepper::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  // std::clamp in setValue needs minimum <= maximum, so a reversed range such as 5 to 3 becomes 5
  // to 5.
  maximum_ = std::max(minimum, maximum);
  setValue(value_);
}

void Stepper::stepBy(int steps) {
  const int before = value_;
  // Computed in 64 bits and clamped before the cast: 2147483640 plus a step of 10 would overflow
  // an int.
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
  // As tall as the field beside it.
  return {kArrowWidth, QAbstractSpinBox::sizeHint().height()};
}

QSize Stepper::minimumSizeHint() const { return sizeHint(); }

void Stepper::resizeEvent(QResizeEvent* event) {
  QAbstractSpinBox::resizeEvent(event);
  lineEdit()->hide();
}

void Stepper::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton frame;
  frame.initFrom(this);
  frame.state |= QStyle::State_Raised;
  painter.drawPrimitive(QStyle::PE_PanelButtonCommand, frame);

  const StepEnabled enabled = stepEnabled();
  // With an odd height the lower arrow gets the extra row: 25 splits into 12 and 13.
  const int half = height() / 2;
  const struct {
    QRect area;
    QStyle::PrimitiveElement arrow;
    bool enabled;
    int step;
  } arrows[] = {
      {QRect(0, 0, width(), half), QStyle::PE_IndicatorArrowUp, enabled.testFlag(StepUpEnabled), 1},
      {QRect(0, half, width(), height() - half), QStyle::PE_IndicatorArrowDown, enabled.testFlag(StepDownEnabled), -1},
  };
  for (const auto& arrow : arrows) {
    // An arrow held until the value reaches its bound loses the sunken look, as it is then
    // disabled.
    if (pressedStep_ == arrow.step && arrow.enabled) {
      QStyleOptionButton pressed = frame;
      pressed.rect = arrow.area;
      pressed.state = (pressed.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
      painter.drawPrimitive(QStyle::PE_PanelButtonCommand, pressed);
    }
    QStyleOption option;
    option.initFrom(this);
    option.rect = arrow.area.adjusted(4, 2, -4, -1);
    if (!arrow.enabled) {
      option.state &= ~QStyle::State_Enabled;
      option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    painter.drawPrimitive(arrow.arrow, option);
  }
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
  painter.drawLine(3, half, width() - 4, half);
}

void Stepper::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    event->ignore();
    return;
  }
  pressedStep_ = event->position().y() < height() / 2.0 ? 1 : -1;
  stepBy(pressedStep_);
  repeat_.start(kFirstRepeatMs);
  update();
}

void Stepper::mouseMoveEvent(QMouseEvent* event) {
  // Leaving the stepper while holding stops the repeat, as with any button.
  if (pressedStep_ != 0 && !rect().contains(event->position().toPoint())) {
    // Moving back in does not resume stepping; that takes a new press.
    repeat_.stop();
    pressedStep_ = 0;
    update();
  }
}

void Stepper::mouseReleaseEvent(QMouseEvent*) {
  repeat_.stop();
  pressedStep_ = 0;
  update();
}

}  // namespace pictavel
