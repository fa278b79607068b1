// A box on the watch-folder tab onto which one folder can be dragged from the
// file manager; dropping it sets that box's folder as the folder chooser
// does. The three boxes differ only in their box type.
#pragma once

#include <QGroupBox>
#include <QPointer>

class QMimeData;

namespace pictavel {

// Which folder a drop box sets; the numbers index the watch folder's stored
// folders.
enum class DropBoxRole { Source = 0, Destination = 1, MoveFiles = 2 };
inline constexpr int kDropBoxRoles = 3;

// What a drop box asks of its owner.
class FolderDropDelegate {
 public:
  virtual ~FolderDropDelegate() = default;
  // False while watching: every drop is refused then.
  virtual bool allowDragAndDrop() const = 0;
  virtual void WatchFolderPathChangeAction(const QString& path, DropBoxRole role) = 0;
};

class DragAndDropCommonFolderController : public QGroupBox {
  Q_OBJECT

 public:
  explicit DragAndDropCommonFolderController(QWidget* parent = nullptr);

  FolderDropDelegate* dropDelegate() const { return dropDelegate_; }
  void setDropDelegate(FolderDropDelegate* delegate) { dropDelegate_ = delegate; }
  DropBoxRole boxTypeOption() const { return boxTypeOption_; }
  void setBoxTypeOption(DropBoxRole role) { boxTypeOption_ = role; }

  // The one folder a drop of `mime` would set, or an empty text when the
  // drop is refused: more or fewer than one item, not a local folder, or
  // the owner refuses drops.
  QString AcceptableFolder(const QMimeData* mime) const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void AnswerDrag(QDragMoveEvent* event) const;

  FolderDropDelegate* dropDelegate_ = nullptr;
  DropBoxRole boxTypeOption_ = DropBoxRole::Source;
};

}  // namespace pictavel
