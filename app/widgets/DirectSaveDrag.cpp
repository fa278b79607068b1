/*
 * Serves the data of a drag whose files are written only after the drop. AnnounceName puts the
 * suggested name into a property of the drag's source window; the target replaces it with the drop
 * location and asks for the data. retrieveData then reads the property back, passes the folder to
 * the callback and answers S or E. The window id found while the formats are listed links these
 * steps, so a request made before that is answered with E.
 */
#include "widgets/DirectSaveDrag.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace pictavel {
namespace {

xcb_connection_t* X11Connection() {
  auto* app = qGuiApp;
  if (app == nullptr) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Waits for the server's reply, so each call costs a round trip. The 0 lets the server create a
// name it does not know yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
  // Replies from xcb are allocated with malloc and belong to the caller, hence std::free as the
  // deleter.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

DirectSaveMimeData::DirectSaveMimeData(QString suggestedName, std::function<bool(const QString&)> onDrop)
    : suggestedName_(std::move(suggestedName)), onDrop_(std::move(onDrop)) {}

DirectSaveMimeData::~DirectSaveMimeData() {
  xcb_connection_t* connection = X11Connection();
  // The id is still 0 when no name was announced, and then there is no property to remove.
  if (connection == nullptr || ownerWindow_ == 0) return;
  xcb_delete_property(connection, ownerWindow_, Atom(connection, "XdndDirectSave0"));
  xcb_flush(connection);
}

QString DirectSaveMimeData::FolderFromDropLocation(const QByteArray& location) {
  QByteArray text = location;
  while (text.endsWith('\0')) text.chop(1);
  const QUrl url(QString::fromUtf8(text));
  if (!url.isValid() || url.scheme() != QLatin1String("file")) return {};
  // The host part may name this machine; the path alone is what counts.
  const QString path = url.path();
  if (path.isEmpty()) return {};
  return QFileInfo(path).absolutePath();
}

void DirectSaveMimeData::AnnounceName() const {
  // Written once only: formats() may be asked for again, and a second write would put the name
  // back over the location the target has left there.
  if (ownerWindow_ != 0) return;
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  // By the time the drag asks for our formats it owns the drag selection:
  // its owner window is the source window the target will read from.
  const auto cookie = xcb_get_selection_owner(connection, Atom(connection, "XdndSelection"));
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
      xcb_get_selection_owner_reply(connection, cookie, nullptr), &std::free);
  if (!reply || reply->owner == XCB_WINDOW_NONE) return;
  ownerWindow_ = reply->owner;
  const QByteArray name = suggestedName_.toUtf8();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, ownerWindow_, Atom(connection, "XdndDirectSave0"),
                      Atom(connection, "text/plain"), 8, static_cast<uint32_t>(name.size()), name.constData());
  xcb_flush(connection);
}

QStringList DirectSaveMimeData::formats() const {
  AnnounceName();
  return {formatName()};
}

bool DirectSaveMimeData::hasFormat(const QString& mimeType) const { return mimeType == formatName(); }

QVariant DirectSaveMimeData::retrieveData(const QString& mimeType, QMetaType) const {
  if (mimeType != formatName()) return {};
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || ownerWindow_ == 0) return QByteArray("E");
  // The length counts 32-bit units, so up to 16384 bytes are read. The 0 before the window keeps
  // the property in place for a repeated request.
  const auto cookie = xcb_get_property(connection, 0, ownerWindow_, Atom(connection, "XdndDirectSave0"),
                                       XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (!reply) return QByteArray("E");
  const QByteArray location(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            xcb_get_property_value_length(reply.get()));
  const QString folder = FolderFromDropLocation(location);
  if (folder.isEmpty()) return QByteArray("E");
  // A target may ask more than once; the work starts once.
  if (answered_) return QByteArray("S");
  // Set before the callback runs, so a request that arrives while it is working does not start the
  // work a second time.
  answered_ = true;
  return QByteArray(onDrop_ && onDrop_(folder) ? "S" : "E");
}

}  // namespace pictavel
