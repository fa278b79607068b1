// One window per user: a second start hands its files to the running
// program over a local socket and ends.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace pictavel {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QString serverName, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The per-user name of the running program's socket.
  static QString DefaultServerName();

  // True when a running program took `paths` (absolute paths).
  bool SendToRunningInstance(const QStringList& paths) const;
  // Becomes the running program: later starts hand their files here.
  bool Listen();

 signals:
  void filesReceived(const QStringList& paths);

 private:
  void TakeConnection();

  QString serverName_;
  QLocalServer* server_ = nullptr;
};

}  // namespace pictavel
