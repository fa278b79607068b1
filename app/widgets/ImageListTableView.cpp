/*
 * Takes dropped files and lets selected rows be dragged out to a folder. Incoming drags are
 * filtered by RefuseDrop and then left to QTableView, with the action fixed to copy. For outgoing
 * drags startDrag offers the selection as DirectSaveMimeData, whose callback passes the drop
 * folder and the row numbers to dragOutHandler_.
 */
#include "widgets/ImageListTableView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

#include "widgets/DirectSaveDrag.h"

namespace pictavel {

ImageListTableView::ImageListTableView(QWidget* parent) : QTableView(parent) {
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setDragDropOverwriteMode(false);
  setDropIndicatorShown(true);
  setAcceptDrops(true);
  setDragEnabled(true);
}

bool ImageListTableView::AcceptsDropFrom(const QObject* source, const QMimeData* mime) const {
  // Rows cannot be reordered by dragging: a drag from this table is refused.
  return source != this && mime != nullptr && mime->hasUrls();
}

bool ImageListTableView::RefuseDrop(QDropEvent* event) const {
  if (AcceptsDropFrom(event->source(), event->mimeData())) return false;
  event->ignore();
  return true;
}

void ImageListTableView::dragEnterEvent(QDragEnterEvent* event) {
  if (RefuseDrop(event)) return;
  QTableView::dragEnterEvent(event);
  // Set after the base class, which may have settled on another action.
  if (event->isAccepted()) event->setDropAction(Qt::CopyAction);
}

void ImageListTableView::dragMoveEvent(QDragMoveEvent* event) {
  if (RefuseDrop(event)) return;
  QTableView::dragMoveEvent(event);
  if (event->isAccepted()) event->setDropAction(Qt::CopyAction);
}

void ImageListTableView::dropEvent(QDropEvent* event) {
  if (RefuseDrop(event)) return;
  // Set before the base class here, because it passes the event's action on to the model.
  event->setDropAction(Qt::CopyAction);
  QTableView::dropEvent(event);
}

void ImageListTableView::startDrag(Qt::DropActions) {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
  if (rows.isEmpty()) return;
  // The selection need not be in row order. Rows picked as 5, then 2 become 2, 5, so the name and
  // icon come from row 2.
  std::sort(rows.begin(), rows.end());
  const QAbstractItemModel* list = model();
  if (list == nullptr) return;
  // Only the last suffix is cut: report.v2.pdf gives report.v2.
  const QString firstName =
      QFileInfo(list->index(rows.first(), dragOutLook_.pathColumn).data().toString()).completeBaseName();

  auto* drag = new QDrag(this);
  // The rows are copied into the callback because it runs later, when the target asks for the
  // data.
  drag->setMimeData(new DirectSaveMimeData(firstName, [this, rows](const QString& folder) {
    return dragOutHandler_ && dragOutHandler_(folder, rows);
  }));
  const QVariant icon = list->index(rows.first(), dragOutLook_.iconColumn).data(Qt::DecorationRole);
  if (icon.canConvert<QImage>()) drag->setPixmap(QPixmap::fromImage(icon.value<QImage>()));
  // Copy only: a move would make the view take the rows away.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace pictavel
