#include "widgets/AddPanel.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>

namespace pictavel {

AddPanel::AddPanel(QWidget* parent, const QString& title, const QString& prompt) : QFileDialog(parent, title) {
  // The desktop's chooser is the one people know, so it is used wherever
  // there is one, though it picks files only: folders come from the Add
  // Folder command and from drops. Qt settles on it while the base dialog
  // is being made, before this class's own type is known, so a subclass
  // gets it as well.
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setLabelText(QFileDialog::Accept, prompt);
  //% "PDF and Illustrator documents (*.pdf *.ai)"
  setNameFilters({qtTrId("OpenDialogFilter"),
                  //% "All files (*)"
                  qtTrId("OpenDialogAllFilesFilter")});
  setWindowModality(Qt::WindowModal);
}

void AddPanel::showEvent(QShowEvent* event) {
  // Qt's own dialog (made here or as the fallback of a chooser that failed)
  // lets folders be selected next to files.
  for (auto* view : findChildren<QAbstractItemView*>()) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QFileDialog::showEvent(event);
}

AddPanel::~AddPanel() = default;

QStringList AddPanel::SelectedPaths() const {
  QStringList paths;
  auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (view != nullptr && !view->isVisible()) view = findChild<QAbstractItemView*>(QStringLiteral("treeView"));
  auto* proxy = view != nullptr ? qobject_cast<QSortFilterProxyModel*>(view->model()) : nullptr;
  auto* files = proxy != nullptr ? qobject_cast<QFileSystemModel*>(proxy->sourceModel())
                                 : (view != nullptr ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr);
  if (view == nullptr || files == nullptr) return paths;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
    const QModelIndex source = proxy != nullptr ? proxy->mapToSource(index) : index;
    paths << files->filePath(source);
  }
  return paths;
}

void AddPanel::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  answeringEnter_ = enter;
  QFileDialog::keyPressEvent(event);
  answeringEnter_ = false;
}

void AddPanel::HideCompletionList() const {
  // Left on the screen, the list would take the next click for itself.
  for (auto* completer : findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
}

void AddPanel::accept() {
  HideCompletionList();
  // Enter on a typed folder opens it and Enter on typed files chooses them:
  // the dialog's own handling. Only the panel's button adds the folders
  // selected in the list.
  const auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const bool enter = answeringEnter_ || (nameField != nullptr && nameField->hasFocus());
  QStringList paths = enter ? QStringList() : SelectedPaths();
  bool hasFolder = false;
  for (const QString& path : paths) hasFolder = hasFolder || QFileInfo(path).isDir();
  // chosen_ is set first: QFileDialog::accept() announces the result at once.
  if (paths.isEmpty() || !hasFolder) {
    chosen_ = selectedUrls();
    QFileDialog::accept();
    return;
  }
  chosen_.clear();
  for (const QString& path : paths) chosen_.append(QUrl::fromLocalFile(path));
  QDialog::accept();
}

}  // namespace pictavel
