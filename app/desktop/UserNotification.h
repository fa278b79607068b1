// The desktop notification at the end of an export.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <optional>

namespace pictavel {

// The icon the notifications carry: the application's icon name.
inline constexpr char kNotificationIconName[] = "org.pictavel.Pictavel";
// The action that opens the folder of the images.
inline constexpr char kOpenFolderAction[] = "open-folder";

// Shows desktop notifications (with the service's default sound) through
// the freedesktop notification service and answers their Open Folder
// action. Asynchronous: nothing waits for the service, and where none
// answers nothing is shown. Main thread only.
class UserNotification : public QObject {
  Q_OBJECT

 public:
  explicit UserNotification(QObject* parent = nullptr);

  // With `folder`, the notification offers to open it in the file manager,
  // as does a click on the notification itself.
  void Deliver(const QString& title, const QString& text, const std::optional<QString>& folder = std::nullopt);

 private slots:
  void ActionInvoked(uint id, const QString& actionKey);
  void NotificationClosed(uint id, uint reason);

 private:
  void ListenForActions();

  // The folders of the notifications shown with the action, by the
  // service's id, until they are closed.
  std::map<uint, QString> folders_;
  bool listening_ = false;
};

}  // namespace pictavel
