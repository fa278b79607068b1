// One window per desktop session: a second start in the same session hands
// its files to the running program over a local socket and ends. The socket
// lives in the user's private runtime folder and is named after the session's
// display, so another session of the same user gets a window of its own and
// no other user can take the name first.
#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

class QLocalServer;

namespace pictavel {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // An empty name makes every start a program of its own.
  explicit SingleInstance(QString serverName, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket path of this desktop session, or the empty text when no
  // private runtime folder can be had.
  static QString DefaultServerName();
  // The socket path for the session that `environment` describes, inside
  // `runtimeFolder`.
  static QString ServerNameFor(const QString& runtimeFolder, const QProcessEnvironment& environment);
  // The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder made
  // for it) when it belongs to the user and no one else may enter it; else
  // the empty text.
  static QString PrivateRuntimeFolder();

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
