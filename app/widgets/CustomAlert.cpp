#include "widgets/CustomAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QThread>

#include <atomic>
#include <memory>
#include <set>

namespace pictavel {
namespace {

// Alerts between their creation by RunCustomAlertSheet and their answer, so
// that quitting can release every waiting thread.
std::mutex registryMutex;
std::set<CustomAlert*> pendingAlerts;
std::atomic<bool> refusingAlerts{false};
std::once_flag quitHookOnce;

bool OnMainThread() {
  return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void InstallQuitHook() {
  std::call_once(quitHookOnce, [] {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app, [app] { QObject::connect(app, &QCoreApplication::aboutToQuit, app, &CancelPendingAlertSheets); },
        Qt::QueuedConnection);
  });
}

class PendingAlert {
 public:
  explicit PendingAlert(CustomAlert* alert) : alert_(alert) {
    std::lock_guard lock(registryMutex);
    pendingAlerts.insert(alert_);
  }
  ~PendingAlert() {
    std::lock_guard lock(registryMutex);
    pendingAlerts.erase(alert_);
  }
  PendingAlert(const PendingAlert&) = delete;
  PendingAlert& operator=(const PendingAlert&) = delete;

 private:
  CustomAlert* alert_;
};

// The plain style, which every alert of the program uses, shows the
// program's own icon as alerts do on the original platform: a warning
// triangle would make a success report look like a fault.
void SetIconForStyle(QMessageBox* box, unsigned style, const QWidget* parent) {
  switch (style) {
    case 1: box->setIcon(QMessageBox::Information); return;
    case 2: box->setIcon(QMessageBox::Critical); return;
    default: break;
  }
  const QIcon icon = parent != nullptr ? parent->windowIcon() : QApplication::windowIcon();
  if (icon.isNull()) {
    box->setIcon(QMessageBox::NoIcon);
    return;
  }
  const int extent = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
  box->setIconPixmap(icon.pixmap(QSize(extent, extent), box->devicePixelRatio()));
}

}  // namespace

CustomAlert::CustomAlert() = default;

CustomAlert::CustomAlert(const QString& title, const QString& message, const std::optional<QString>& defaultButton,
                         const std::optional<QString>& alterButton, const std::optional<QString>& otherButton)
    : title_(title), message_(message), defaultButton_(defaultButton), alterButton_(alterButton),
      otherButton_(otherButton) {}

CustomAlert::~CustomAlert() {
  if (box_ != nullptr) {
    box_->disconnect();
    box_->deleteLater();
  }
}

QMessageBox* CustomAlert::sheet() const { return box_.data(); }

bool CustomAlert::hasAnswered() const {
  std::lock_guard lock(mutex_);
  return hasAnswer_;
}

int CustomAlert::responseCode() const {
  std::lock_guard lock(mutex_);
  return responseCode_;
}

void CustomAlert::beginSheet() {
  {
    std::lock_guard lock(mutex_);
    // Already answered (the application began quitting before the sheet
    // could be shown): nothing to show.
    if (hasAnswer_) return;
    responseCode_ = kWaitingCode;
  }
  QWidget* parent = window_ != nullptr ? window_.data() : QApplication::activeWindow();
  auto* box = new QMessageBox(parent);
  box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  SetIconForStyle(box, alertStyle_, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(title_);
  box->setInformativeText(message_);
  // Shown as typed: no rich text, no format directives.
  if (auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextFormat(Qt::PlainText);
  }
  if (auto* headline = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
  }
  QPushButton* defaultPush = box->addButton(defaultButton_.value_or(QString()), QMessageBox::AcceptRole);
  if (!defaultButton_.has_value() || defaultButton_->isEmpty()) {
    //% "OK"
    defaultPush->setText(qtTrId("OkButtonString"));
  }
  QPushButton* alterPush = nullptr;
  QPushButton* otherPush = nullptr;
  // Escape and the window's close button mean "cancel": they press a button
  // that says so, else the default button when it only acknowledges (OK),
  // never one that acts (such as opening a folder). QMessageBox picks a
  // reject-role button for Escape by itself, so an alternate button that
  // acts gets another role.
  const QString cancelText = qtTrId("CancelTitle");
  if (alterButton_.has_value()) {
    alterPush = box->addButton(*alterButton_,
                               *alterButton_ == cancelText ? QMessageBox::RejectRole : QMessageBox::ActionRole);
  }
  if (otherButton_.has_value()) otherPush = box->addButton(*otherButton_, QMessageBox::DestructiveRole);
  box->setDefaultButton(defaultPush);
  QPushButton* escape = nullptr;
  if (alterPush != nullptr && alterPush->text() == cancelText) escape = alterPush;
  else if (otherPush != nullptr && otherPush->text() == cancelText) escape = otherPush;
  else if (defaultPush->text() == qtTrId("OkButtonString") || (alterPush == nullptr && otherPush == nullptr))
    escape = defaultPush;
  box->setEscapeButton(escape);
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  box_ = box;

  QObject::connect(box, &QMessageBox::finished, box, [this, box, defaultPush, alterPush, otherPush](int) {
    // The window's close button ends the box before it names the button it
    // stands for: the Escape button.
    QAbstractButton* clicked = box->clickedButton() != nullptr ? box->clickedButton() : box->escapeButton();
    int code = kOtherCode;
    if (clicked == defaultPush) code = kDefaultCode;
    else if (clicked != nullptr && clicked == alterPush) code = kAlternateCode;
    else if (clicked != nullptr && clicked == otherPush) code = kOtherCode;
    box->disconnect();
    box->deleteLater();
    box_ = nullptr;
    monitorAlertDidEnd(code);
  });
  box->open();
}

void CustomAlert::monitorAlertDidEnd(int returnCode) {
  {
    std::lock_guard lock(mutex_);
    if (hasAnswer_) return;  // the first answer counts
    hasAnswer_ = true;
    responseCode_ = returnCode;
  }
  answered_.notify_all();
  if (loop_ != nullptr && OnMainThread()) loop_->quit();
}

void CustomAlert::showModalSheet() {
  beginSheet();
  if (hasAnswered()) return;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  // The loop also ends when the application is told to quit: the sheet then
  // counts as dismissed.
  if (!hasAnswered()) {
    if (box_ != nullptr) {
      box_->disconnect();
      box_->close();
      box_->deleteLater();
      box_ = nullptr;
    }
    monitorAlertDidEnd(kOtherCode);
  }
}

int CustomAlert::waitForAnswer() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return hasAnswer_; });
  return responseCode_;
}

int RunCustomAlertSheet(const QString& title, const QString& message, const QString& defaultButton,
                        const std::optional<QString>& alterButton, const std::optional<QString>& otherButton,
                        QWidget* window) {
  if (refusingAlerts.load() || QCoreApplication::instance() == nullptr) return CustomAlert::kOtherCode;
  InstallQuitHook();
  auto alert = std::make_shared<CustomAlert>(title, message, defaultButton, alterButton, otherButton);
  alert->setWindow(window);
  PendingAlert pending(alert.get());
  if (OnMainThread()) {
    alert->showModalSheet();
    return alert->responseCode();
  }
  // The sheet's objects live on the main thread; the lambda keeps the alert
  // alive even if it only runs after this thread was released.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [alert] { alert->beginSheet(); }, Qt::QueuedConnection);
  return alert->waitForAnswer();
}

void CancelPendingAlertSheets() {
  refusingAlerts.store(true);
  std::lock_guard lock(registryMutex);
  for (CustomAlert* alert : pendingAlerts) {
    if (QMessageBox* box = alert->sheet(); box != nullptr && OnMainThread()) {
      box->disconnect();
      box->close();
    }
    alert->monitorAlertDidEnd(CustomAlert::kOtherCode);
  }
}

}  // namespace pictavel
