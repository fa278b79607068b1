// A stepper: two small buttons, one above the other, with an up and a down
// arrow, beside a field that shows the number (not a spin box with an empty
// text area). It holds a whole number between a minimum and a
// maximum; only the user's steps are announced, a value set by the program
// is taken silently.
#pragma once

#include <QAbstractSpinBox>
#include <QTimer>

namespace pictavel {

class Stepper : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit Stepper(QWidget* parent = nullptr);

  int value() const { return value_; }
  // Clamped to the range; announces nothing.
  void setValue(int value);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  void setRange(int minimum, int maximum);
  int singleStep() const { return singleStep_; }
  void setSingleStep(int step) { singleStep_ = step; }

  void stepBy(int steps) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The user stepped the value up or down.
  void stepped();

 protected:
  StepEnabled stepEnabled() const override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The upper half steps up, the lower half down; holding repeats.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int value_ = 1;
  int minimum_ = 1;
  int maximum_ = 99999;
  int singleStep_ = 1;
  int pressedStep_ = 0;  // +1 up, -1 down while an arrow is held
  QTimer repeat_;
};

}  // namespace pictavel
