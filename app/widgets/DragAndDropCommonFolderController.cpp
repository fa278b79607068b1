/*
 * Accepts a drag of exactly one local folder and hands its path, with the box's role, to the
 * delegate. Enter, move and drop events all ask AcceptableFolder, so a drop is judged afresh and
 * not by what an earlier movement allowed.
 */
#include "widgets/DragAndDropCommonFolderController.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace pictavel {

DragAndDropCommonFolderController::DragAndDropCommonFolderController(QWidget* parent) : QGroupBox(parent) {
  setAcceptDrops(true);
}

QString DragAndDropCommonFolderController::AcceptableFolder(const QMimeData* mime) const {
  if (dropDelegate_ == nullptr || !dropDelegate_->allowDragAndDrop()) return {};
  if (mime == nullptr || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  const QString path = urls.front().toLocalFile();
  // isDir() follows symbolic links, so a link to a folder is accepted and keeps the link's own
  // path.
  if (!QFileInfo(path).isDir()) return {};
  return path;
}

void DragAndDropCommonFolderController::AnswerDrag(QDragMoveEvent* event) const {
  if (AcceptableFolder(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  // Copy is named explicitly so that the source is not told the folder was moved away.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DragAndDropCommonFolderController::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

// Asked again on every movement: watching may have started meanwhile.
void DragAndDropCommonFolderController::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

void DragAndDropCommonFolderController::dropEvent(QDropEvent* event) {
  const QString folder = AcceptableFolder(event->mimeData());
  if (folder.isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // dropDelegate_ is set here: without one AcceptableFolder returns an empty text.
  dropDelegate_->WatchFolderPathChangeAction(folder, boxTypeOption_);
}

}  // namespace pictavel
