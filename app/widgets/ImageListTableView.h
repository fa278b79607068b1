// The list table: takes drops of files from elsewhere (never rows of its own)
// and lets rows be dragged out into a file manager folder.
#pragma once

#include <QTableView>

class QMimeData;

#include <functional>

namespace pictavel {

class ImageListTableView : public QTableView {
  Q_OBJECT

 public:
  // Answers whether the dragged rows could start being converted into the
  // drop folder.
  using DragOutHandler = std::function<bool(const QString& folder, const QList<int>& rows)>;

  explicit ImageListTableView(QWidget* parent = nullptr);

  // The model's columns that show a row as it is dragged: the file path
  // (display text) gives the name, the image (decoration) the picture.
  struct DragOutLook {
    int pathColumn = 0;
    int iconColumn = 0;
  };

  void setDragOutHandler(DragOutHandler handler, DragOutLook look) {
    dragOutHandler_ = std::move(handler);
    dragOutLook_ = look;
  }

  // Whether a drop from `source` carrying `mime` is taken: files, from
  // anywhere but this table.
  bool AcceptsDropFrom(const QObject* source, const QMimeData* mime) const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  bool RefuseDrop(QDropEvent* event) const;

  DragOutHandler dragOutHandler_;
  DragOutLook dragOutLook_;
};

}  // namespace pictavel
