// Alert sheets that any thread may ask for. Every alert of the program goes
// through RunCustomAlertSheet, which returns the code of the pressed button:
// default 1, alternate 0, other -1.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <condition_variable>
#include <mutex>
#include <optional>

class QEventLoop;
class QMessageBox;

namespace pictavel {

// One alert; a plain object so that any thread may own it while the sheet
// itself lives on the main thread.
class CustomAlert {
 public:
  static constexpr int kDefaultCode = 1;
  static constexpr int kAlternateCode = 0;
  static constexpr int kOtherCode = -1;
  // responseCode while the sheet waits for the user.
  static constexpr int kWaitingCode = 2147483647;

  CustomAlert();
  // A missing title or message becomes the empty text; missing buttons stay
  // absent (a missing default button shows the standard OK title).
  CustomAlert(const QString& title, const QString& message, const std::optional<QString>& defaultButton,
              const std::optional<QString>& alterButton, const std::optional<QString>& otherButton);
  ~CustomAlert();
  CustomAlert(const CustomAlert&) = delete;
  CustomAlert& operator=(const CustomAlert&) = delete;

  QString title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  QString message() const { return message_; }
  void setMessage(const QString& message) { message_ = message; }
  std::optional<QString> defaultButton() const { return defaultButton_; }
  void setDefaultButton(const std::optional<QString>& text) { defaultButton_ = text; }
  std::optional<QString> alterButton() const { return alterButton_; }
  void setAlterButton(const std::optional<QString>& text) { alterButton_ = text; }
  std::optional<QString> otherButton() const { return otherButton_; }
  void setOtherButton(const std::optional<QString>& text) { otherButton_ = text; }
  QWidget* window() const { return window_; }
  void setWindow(QWidget* window) { window_ = window; }
  // 0 warning (plain), 1 informational, 2 critical.
  unsigned alertStyle() const { return alertStyle_; }
  void setAlertStyle(unsigned style) { alertStyle_ = style <= 2 ? style : 0; }
  int responseCode() const;
  bool hasAnswered() const;

  // Main thread only: shows the sheet and returns once it is answered. The
  // application keeps handling events meanwhile; only the sheet's window is
  // blocked.
  void showModalSheet();
  // Main thread only: shows the sheet and returns at once; the answer arrives
  // through monitorAlertDidEnd.
  void beginSheet();
  // Blocks the calling (non-main) thread until the sheet has been answered.
  int waitForAnswer();
  // End handler of the sheet: stores the answer and wakes any waiter.
  void monitorAlertDidEnd(int returnCode);

  // The message box while the sheet is up (tests answer it through this).
  QMessageBox* sheet() const;

 private:
  QString title_;
  QString message_;
  std::optional<QString> defaultButton_;
  std::optional<QString> alterButton_;
  std::optional<QString> otherButton_;
  QPointer<QWidget> window_;
  unsigned alertStyle_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  int responseCode_ = -1;
  bool hasAnswer_ = false;
  QPointer<QMessageBox> box_;
  QPointer<QEventLoop> loop_;
};

// Shows an alert sheet on `window` (the active window when none) and returns
// the answer code. Callable from any thread: a worker blocks until the user
// has answered, the main thread waits in a nested event loop. While the
// application is quitting every alert answers -1 at once.
int RunCustomAlertSheet(const QString& title, const QString& message, const QString& defaultButton,
                        const std::optional<QString>& alterButton, const std::optional<QString>& otherButton,
                        QWidget* window);

// Answers every alert still waiting with -1 and refuses new ones, so that no
// thread stays blocked on a sheet once the application quits. Connected to
// QCoreApplication::aboutToQuit on the first alert; callable directly.
void CancelPendingAlertSheets();

}  // namespace pictavel
