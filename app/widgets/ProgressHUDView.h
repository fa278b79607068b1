// The translucent overlay with a spinning indicator that the main window
// shows over the list while documents are being added, or with a message in
// place of the indicator.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace pictavel {

class ProgressHUDView : public QWidget {
  Q_OBJECT

 public:
  // The overlay covers its parent and follows the parent's size; it lets
  // mouse events through, so the list below stays usable.
  explicit ProgressHUDView(QWidget* parent = nullptr);

  void StartAddSpinning();
  void StopAddSpinning();
  void SetMessageString(const QString& message);
  void removeMessageString();

  QProgressBar* spinProgressIndicator() const { return spinProgressIndicator_; }
  QLabel* messageTextField() const { return messageTextField_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FollowParent();
  void ShowOverParent();

  QProgressBar* spinProgressIndicator_;
  QLabel* messageTextField_;
};

}  // namespace pictavel
