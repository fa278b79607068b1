// A stepper: the two arrows of a spin box without its text, beside a field
// that shows the number. It holds a whole number between a minimum and a
// maximum; only the user's steps are announced, a value set by the program
// is taken silently.
#pragma once

#include <QAbstractSpinBox>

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

 private:
  int value_ = 1;
  int minimum_ = 1;
  int maximum_ = 99999;
  int singleStep_ = 1;
};

}  // namespace pictavel
