// One window per desktop session: a second start in the same session hands
// its files to the running program over a local socket and ends. The socket
// lives in the user's private runtime folder and is named after the session's
// display, so another session of the same user gets a window of its own and
// no other user can take the name first.
//
// The running program holds a lock beside the socket for as long as it
// lives. When it quits it stops taking files at once but keeps the lock
// until it has ended, so a start meanwhile waits for it and then becomes the
// running program itself, instead of handing its files to one that is going
// away.
#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>

class QLocalServer;

namespace pictavel {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Start {
    HandedOver,  // the running program took the files: this start ends
    Running,     // this start is the running program now
    Alone,       // no running program could be had: a window of its own
  };

  // An empty name makes every start a program of its own.
  explicit SingleInstance(QString serverName, QObject* parent = nullptr);
  // Lets the lock go: a later start may become the running program.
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

  // Hands `paths` to the running program, or becomes it. A program that is
  // quitting is waited for, up to `waitForQuit`; past that this start runs
  // Alone.
  Start HandOverOrListen(const QStringList& paths, std::chrono::milliseconds waitForQuit = std::chrono::seconds(30));
  // True when a running program confirmed that it took `paths` (absolute
  // paths).
  bool SendToRunningInstance(const QStringList& paths) const;
  // Becomes the running program: later starts hand their files here. False
  // while another program holds the session.
  bool Listen();
  // The program is quitting: it takes no more files, and starts from now on
  // wait until this object is gone.
  void StopTakingFiles();

 signals:
  void filesReceived(const QStringList& paths);

 private:
  enum class Claim { Listening, Busy, Failed };
  Claim TryListen();
  void TakeConnection();

  QString serverName_;
  QLocalServer* server_ = nullptr;
  int lockDescriptor_ = -1;
  bool quitting_ = false;
};

}  // namespace pictavel
