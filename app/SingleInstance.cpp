#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace pictavel {
namespace {

constexpr int kHandOverTimeoutMs = 3000;

// Paths never hold a NUL, while a newline is a legal character of a name:
// each path ends with a NUL.
constexpr char kPathEnd = '\0';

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

}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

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

bool SingleInstance::SendToRunningInstance(const QStringList& paths) const {
  if (serverName_.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;
  // An empty message only brings the window forward.
  QByteArray message;
  for (const QString& path : paths) message += QFile::encodeName(path) + kPathEnd;
  socket.write(message);
  if (!message.isEmpty() && !socket.waitForBytesWritten(kHandOverTimeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kHandOverTimeoutMs);
  return true;
}

bool SingleInstance::Listen() {
  if (serverName_.isEmpty()) return false;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName_)) {
    // A socket left behind by a program that ended without cleaning up
    // (a running one answered SendToRunningInstance already).
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::TakeConnection);
  return true;
}

void SingleInstance::TakeConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] { *buffer += socket->readAll(); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      *buffer += socket->readAll();
      socket->deleteLater();
      QStringList paths;
      // A path cut short by a sender that died is not taken.
      const QList<QByteArray> parts = buffer->split(kPathEnd);
      for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (!parts[i].isEmpty()) paths << QFile::decodeName(parts[i]);
      }
      emit filesReceived(paths);
    });
  }
}

}  // namespace pictavel
