// Dragging rows out into a file manager folder, where the files are made only
// after the drop: the XDND Direct Save protocol (X11). The drag offers only
// "XdndDirectSave0"; the target writes the drop location into a property of
// the drag's source window and asks for the data, which is when the drop
// folder becomes known.
#pragma once

#include <QMimeData>
#include <QString>

#include <functional>

namespace pictavel {

class DirectSaveMimeData : public QMimeData {
  Q_OBJECT

 public:
  // `onDrop` receives the drop folder and answers whether the work could be
  // started. `suggestedName` is the file name the target is offered.
  DirectSaveMimeData(QString suggestedName, std::function<bool(const QString& folder)> onDrop);
  ~DirectSaveMimeData() override;

  static QString formatName() { return QStringLiteral("XdndDirectSave0"); }
  // The drop folder from the location the target wrote: a file URI, maybe
  // with a host name, maybe ending in a NUL.
  static QString FolderFromDropLocation(const QByteArray& location);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  void AnnounceName() const;

  QString suggestedName_;
  std::function<bool(const QString&)> onDrop_;
  mutable unsigned ownerWindow_ = 0;  // X window of the drag's source, once known
  mutable bool answered_ = false;
};

}  // namespace pictavel
