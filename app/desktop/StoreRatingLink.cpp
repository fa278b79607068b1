/*
 * Finds the application's numeric store identifier with a small HTTP lookup and builds the store
 * link from it. The constructor queues applicationLaunched, which starts RunLookup on a detached
 * thread; that fetches the body, searches its JSON for the bundle ID and stores the result in a
 * shared atomic. RateApplicationAction later reads the same atomic and opens a link only once it
 * is not zero. Zero stands for an unknown identifier throughout, so a failed lookup leaves the
 * value as it was. valueForKeyInJSON and DecodeEscapes form a separate text search that the lookup
 * does not use.
 */
#include "desktop/StoreRatingLink.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTcpSocket>
#include <QTimer>

#include <thread>

namespace pictavel {
namespace {

// Applies to each wait on its own (connecting, writing, every read), so a slow server can hold a
// lookup for longer than this in total.
constexpr int kLookupTimeoutMs = 15000;

// One plain HTTP/1.0 GET; the whole body, or nothing on any failure.
QByteArray FetchBody(const QString& hostAndPort, const QString& pathAndQuery) {
  // A port is split off only when the text after the last colon is a number from 1 to 65535:
  // "host:8080" gives "host" and 8080, while "host:abc" stays whole as the host name, with port
  // 80.
  QString host = hostAndPort;
  quint16 port = 80;
  if (const qsizetype colon = hostAndPort.lastIndexOf(u':'); colon > 0) {
    bool ok = false;
    const uint parsed = hostAndPort.mid(colon + 1).toUInt(&ok);
    if (ok && parsed > 0 && parsed <= 65535) {
      host = hostAndPort.left(colon);
      port = static_cast<quint16>(parsed);
    }
  }
  QTcpSocket socket;
  socket.connectToHost(host, port);
  if (!socket.waitForConnected(kLookupTimeoutMs)) return {};
  const QByteArray request = "GET " + pathAndQuery.toUtf8() + " HTTP/1.0\r\nHost: " + hostAndPort.toUtf8() +
                             "\r\nConnection: close\r\n\r\n";
  socket.write(request);
  if (!socket.waitForBytesWritten(kLookupTimeoutMs)) return {};
  QByteArray answer;
  // The request asks for the connection to be closed, so the disconnect marks the end of the
  // answer and no length header is read. Bytes that came in just before it may still be buffered,
  // hence the readAll after the loop.
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kLookupTimeoutMs)) {
    answer += socket.readAll();
  }
  answer += socket.readAll();
  const qsizetype bodyStart = answer.indexOf("\r\n\r\n");
  return bodyStart < 0 ? QByteArray() : answer.mid(bodyStart + 4);
}

int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

QString DecodeEscapes(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The last character cannot start an escape, so a trailing backslash is copied.
    if (c != u'\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const QChar next = text[i + 1];
    switch (next.unicode()) {
      case u'\\': out += u'\\'; ++i; continue;
      case u'/': out += u'/'; ++i; continue;
      case u'"': out += u'"'; ++i; continue;
      case u'n': out += u'\n'; ++i; continue;
      case u'r': out += u'\r'; ++i; continue;
      case u't': out += u'\t'; ++i; continue;
      case u'f': out += u'\f'; ++i; continue;
      case u'b': out += u'\b'; ++i; continue;
      case u'u': {
        if (i + 5 >= text.size()) break;  // fewer than four characters follow: left as it is
        // The hexadecimal number at the start of the four characters.
        ushort unit = 0;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
          const int digit = HexDigitValue(text[k]);
          if (digit < 0) break;
          unit = static_cast<ushort>(unit * 16 + digit);
        }
        out += QChar(unit);
        i += 5;
        continue;
      }
      default: break;
    }
    out += c;  // any other escape stays as it is
  }
  return out;
}

// The first object in `value`, depth first, whose "bundleId" is `bundleID`.
std::optional<QJsonObject> FindApplication(const QJsonValue& value, const QString& bundleID) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    const QJsonValue found = object.value(QLatin1String("bundleId"));
    // A text "bundleId" settles the whole branch: on a mismatch the object's own members are not
    // searched, and the caller goes on with the next sibling.
    if (found.isString()) return found.toString() == bundleID ? std::optional(object) : std::nullopt;
    for (const QJsonValue& member : object) {
      if (auto application = FindApplication(member, bundleID)) return application;
    }
  } else if (value.isArray()) {
    for (const QJsonValue& element : value.toArray()) {
      if (auto application = FindApplication(element, bundleID)) return application;
    }
  }
  return std::nullopt;
}

}  // namespace

quint64 StoreRatingLink::StoreIdentifierInAnswer(const QByteArray& answer, const QString& bundleID) {
  // Text that is not JSON gives an empty document, in which nothing is found, so the result is 0.
  const QJsonDocument document = QJsonDocument::fromJson(answer);
  const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
  const std::optional<QJsonObject> application = FindApplication(root, bundleID);
  if (!application) return 0;
  const QJsonValue trackId = application->value(QLatin1String("trackId"));
  // Some answers quote the number.
  if (trackId.isString()) return trackId.toString().toULongLong();
  const qint64 identifier = trackId.toInteger(0);
  return identifier > 0 ? static_cast<quint64>(identifier) : 0;
}

StoreRatingLink::StoreRatingLink(const QString& applicationBundleID, const Endpoints& endpoints,
                                     QObject* parent)
    : QObject(parent), applicationBundleID_(applicationBundleID), endpoints_(endpoints) {
  appStoreCountry_ = QLocale::territoryToCode(QLocale::system().territory());
  // The zero timer fires from the event loop, so values set right after construction, such as the
  // country, still reach the request.
  QTimer::singleShot(0, this, &StoreRatingLink::applicationLaunched);
}

quint64 StoreRatingLink::appStoreID() const { return shared_->appStoreID.load(); }

// An identifier set before the lookup finishes is kept, since RunLookup replaces nothing but 0.
void StoreRatingLink::setAppStoreID(quint64 identifier) { shared_->appStoreID.store(identifier); }

QString StoreRatingLink::LookupRequestText() const {
  QString text = QStringLiteral("http://%1//lookup?country=%2").arg(endpoints_.lookupHost, appStoreCountry_);
  if (const quint64 id = appStoreID(); id != 0) {
    text += QStringLiteral("&id=%1").arg(id);
  } else {
    text += QStringLiteral("&bundleId=%1").arg(applicationBundleID_);
  }
  return text;
}

void StoreRatingLink::RunLookup(const std::shared_ptr<Shared>& shared, const QString& host,
                                  const QString& pathAndQuery, const QString& bundleID) {
  const QByteArray body = FetchBody(host, pathAndQuery);
  if (body.isEmpty()) return;
  const quint64 identifier = StoreIdentifierInAnswer(body, bundleID);
  if (identifier == 0) return;
  quint64 expected = 0;
  // Compares and stores in one atomic step, so a value that arrived while the request was under
  // way is not overwritten.
  shared->appStoreID.compare_exchange_strong(expected, identifier);
}

QString StoreRatingLink::LookupPathAndQuery() const {
  return LookupRequestText().mid(QStringLiteral("http://").size() + endpoints_.lookupHost.size());
}

void StoreRatingLink::applicationLaunched() {
  if (endpoints_.lookupHost.isEmpty()) return;
  // The thread shares only the identifier, so it may outlive this object.
  std::thread(&StoreRatingLink::RunLookup, shared_, endpoints_.lookupHost, LookupPathAndQuery(),
              applicationBundleID_)
      .detach();
}

void StoreRatingLink::checkForConnectivityInBackground() {
  if (endpoints_.lookupHost.isEmpty()) return;
  RunLookup(shared_, endpoints_.lookupHost, LookupPathAndQuery(), applicationBundleID_);
}

QUrl StoreRatingLink::ratingsURL() const {
  // Without an override the identifier goes into the link even when it is 0; RateApplicationAction
  // checks for that before it asks for the link.
  if (ratingsURL_.isValid() && !ratingsURL_.isEmpty()) return ratingsURL_;
  return QUrl(QStringLiteral("%1://%2/app/id%3").arg(endpoints_.linkScheme, endpoints_.linkHost).arg(appStoreID()));
}

void StoreRatingLink::RateApplicationAction() {
  if (appStoreID() == 0) return;
  const QUrl url = ratingsURL();
  if (url.isValid() && !url.isEmpty()) QDesktopServices::openUrl(url);
}

std::optional<QString> StoreRatingLink::valueForKeyInJSON(const QString& key, const QString& json) {
  const QString quotedKey = u'"' + key + u'"';
  const qsizetype keyAt = json.indexOf(quotedKey);
  if (keyAt < 0) return std::nullopt;
  const qsizetype colon = json.indexOf(u':', keyAt + quotedKey.size());
  if (colon < 0) return std::nullopt;
  const qsizetype valueStart = colon + 1;
  qsizetype comma = json.indexOf(u',', valueStart);
  // The comma marks the end of the value, so a value with none after it counts as not found.
  if (comma < 0) return std::nullopt;
  QString candidate = json.mid(valueStart, comma - valueStart).trimmed();
  // A quoted text may hold commas of its own: extend it over them.
  while (candidate.startsWith(u'"') && !candidate.endsWith(u'"')) {
    // With "a, b" as the value, the first cut ends after the a and lacks its closing quote; the
    // next comma gives the whole text. When no comma is left, the piece found so far is used.
    const qsizetype nextComma = json.indexOf(u',', comma + 1);
    if (nextComma < 0) break;
    comma = nextComma;
    candidate = json.mid(valueStart, comma - valueStart).trimmed();
  }
  qsizetype first = 0;
  qsizetype last = candidate.size();
  while (first < last && candidate[first] == u'"') ++first;
  while (last > first && candidate[last - 1] == u'"') --last;
  return DecodeEscapes(candidate.mid(first, last - first));
}

}  // namespace pictavel
