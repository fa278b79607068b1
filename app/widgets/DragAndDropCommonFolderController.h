// A box on the watch-folder tab onto which one folder can be dragged from the
// file manager; dropping it sets that box's folder as the folder chooser
// does. The three boxes differ only in their box type.
#pragma once

#include <QGroupBox>
#include <QPointer>

class QMimeData;

namespace pictavel {

// What a drop box asks of its owner.
class FolderDropDelegate {
 public:
  virtual ~FolderDropDelegate() = default;
  // False while watching: every drop is refused then.
  virtual bool allowDragAndDrop() const = 0;
  virtual void WatchFolderPathChangeAction(const QString& path, int boxType) = 0;
};

class DragAndDropCommonFolderController : public QGroupBox {
  Q_OBJECT

 public:
  // Box types: which folder the box sets.
  static constexpr int kSourceBox = 0;
  static constexpr int kDestinationBox = 1;
  static constexpr int kMoveFilesBox = 2;

  explicit DragAndDropCommonFolderController(QWidget* parent = nullptr);

  FolderDropDelegate* appDelegate() const { return appDelegate_; }
  void setAppDelegate(FolderDropDelegate* delegate) { appDelegate_ = delegate; }
  int boxTypeOption() const { return boxTypeOption_; }
  void setBoxTypeOption(int type) { boxTypeOption_ = type; }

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

  FolderDropDelegate* appDelegate_ = nullptr;
  int boxTypeOption_ = kSourceBox;
};

}  // namespace pictavel
