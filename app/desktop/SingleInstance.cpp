#include "desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavel {
namespace {

constexpr int kHandOverTimeoutMs = 3000;
// A running program answers from its event loop, which a long step may hold
// up for a while.
constexpr int kAnswerTimeoutMs = 30000;
constexpr auto kQuitPollInterval = std::chrono::milliseconds(100);

// Paths never hold a NUL, while a newline is a legal character of a name:
// each path ends with a NUL, and an empty path ends the message.
constexpr char kPathEnd = '\0';
// The running program's answer once it has taken the files.
constexpr char kTaken = 'y';
constexpr char kAnsweredProperty[] = "pictavelAnswered";

// ":0" and ":0.0" are the same display; the screen number does not make a
// session.
QString DisplayWithoutScreen(QString display) {
  const qsizetype colon = display.lastIndexOf(u':');
  const qsizetype dot = display.indexOf(u'.', colon < 0 ? 0 : colon);
  if (colon >= 0 && dot > colon) display.truncate(dot);
  return display;
}

bool IsPrivateFolderOfUser(const QString& folder) {
  struct stat info {};
  if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The lock that says a running program holds the session, beside its socket.
QString LockPathFor(const QString& serverName) {
  const QString name = serverName + QStringLiteral(".lock");
  return QFileInfo(name).isAbsolute() ? name : QDir::temp().filePath(name);
}

// The complete paths of `message`, and whether its end was seen.
QStringList PathsOf(const QByteArray& message, bool* ended) {
  QStringList paths;
  *ended = false;
  qsizetype start = 0;
  for (qsizetype end = message.indexOf(kPathEnd); end >= 0; end = message.indexOf(kPathEnd, start)) {
    if (end == start) {
      *ended = true;
      break;
    }
    paths << QFile::decodeName(message.mid(start, end - start));
    start = end + 1;
  }
  return paths;
}

}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() {
  StopTakingFiles();
  if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
}

QString SingleInstance::PrivateRuntimeFolder() {
  // Qt makes the fallback folder (mode 0700) when $XDG_RUNTIME_DIR is unset
  // and refuses one that another user owns; checked again here, since the
  // socket is only as private as its folder.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty() || !IsPrivateFolderOfUser(folder)) return {};
  return folder;
}

QString SingleInstance::ServerNameFor(const QString& runtimeFolder, const QProcessEnvironment& environment) {
  // The display a window appears on is what tells desktop sessions apart:
  // every program of one session sees the same one, whichever way it was
  // started, while the session id is missing in programs the desktop starts
  // through its service manager.
  QString session = environment.value(QStringLiteral("WAYLAND_DISPLAY")) + u'\n' +
                    DisplayWithoutScreen(environment.value(QStringLiteral("DISPLAY")));
  if (session == QStringLiteral("\n")) session += environment.value(QStringLiteral("XDG_SESSION_ID"));
  const QByteArray key = QCryptographicHash::hash(session.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QDir(runtimeFolder).filePath(QStringLiteral("pictavel-%1.socket").arg(QString::fromLatin1(key)));
}

QString SingleInstance::DefaultServerName() {
  const QString folder = PrivateRuntimeFolder();
  if (folder.isEmpty()) return {};
  return ServerNameFor(folder, QProcessEnvironment::systemEnvironment());
}

SingleInstance::Start SingleInstance::HandOverOrListen(const QStringList& paths,
                                                        std::chrono::milliseconds waitForQuit) {
  if (serverName_.isEmpty()) return Start::Alone;
  const auto deadline = std::chrono::steady_clock::now() + waitForQuit;
  for (;;) {
    if (SendToRunningInstance(paths)) return Start::HandedOver;
    switch (TryListen()) {
      case Claim::Listening:
        return Start::Running;
      case Claim::Failed:
        return Start::Alone;
      case Claim::Busy:
        // A program is quitting: it has stopped taking files and still
        // holds the session.
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Start::Alone;
    std::this_thread::sleep_for(kQuitPollInterval);
  }
}

bool SingleInstance::SendToRunningInstance(const QStringList& paths) const {
  if (serverName_.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;
  // A message of no paths only brings the window forward.
  QByteArray message;
  for (const QString& path : paths) {
    if (!path.isEmpty()) message += QFile::encodeName(path) + kPathEnd;
  }
  message += kPathEnd;
  socket.write(message);
  if (!socket.waitForBytesWritten(kHandOverTimeoutMs)) return false;
  // Taken only when the program says so: one that quits meanwhile closes
  // the connection unanswered.
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(kAnswerTimeoutMs)) return false;
  }
  char answer = 0;
  const bool taken = socket.read(&answer, 1) == 1 && answer == kTaken;
  socket.disconnectFromServer();
  return taken;
}

bool SingleInstance::Listen() { return TryListen() == Claim::Listening; }

SingleInstance::Claim SingleInstance::TryListen() {
  if (serverName_.isEmpty() || quitting_) return Claim::Failed;
  if (server_ != nullptr && server_->isListening()) return Claim::Listening;
  if (lockDescriptor_ < 0) {
    const int descriptor = ::open(QFile::encodeName(LockPathFor(serverName_)).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return Claim::Failed;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(descriptor);
      return busy ? Claim::Busy : Claim::Failed;
    }
    lockDescriptor_ = descriptor;
  }
  if (server_ == nullptr) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::TakeConnection);
  }
  if (!server_->listen(serverName_)) {
    // A socket left behind by a program that ended without cleaning up: no
    // running program is left, since it would hold the lock.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) return Claim::Failed;
  }
  return Claim::Listening;
}

void SingleInstance::StopTakingFiles() {
  quitting_ = true;
  if (server_ == nullptr) return;
  // Starts waiting for an answer are left unanswered: they see the
  // connection close and wait for this program to end.
  while (QLocalSocket* pending = server_->nextPendingConnection()) pending->abort();
  server_->close();
  for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>()) {
    if (!socket->property(kAnsweredProperty).toBool()) socket->abort();
  }
}

void SingleInstance::TakeConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      bool ended = false;
      const QStringList paths = PathsOf(*buffer, &ended);
      if (!ended || socket->property(kAnsweredProperty).toBool()) return;
      if (quitting_) {
        socket->abort();
        return;
      }
      socket->setProperty(kAnsweredProperty, true);
      emit filesReceived(paths);
      socket->write(&kTaken, 1);
      socket->flush();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

}  // namespace pictavel
