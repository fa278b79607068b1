// The list table: sorting by path, the list commands on the selection,
// reveal, and drops in.
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMainWindow>

#include <algorithm>
#include <climits>

#include "window/AppDelegate.h"
#include "window/FileListController.h"
#include "window/FileListTableModel.h"
#include "desktop/FileManagerReveal.h"
#include "widgets/ImageListTableView.h"
#include "ui_MainWindow.h"

namespace pictavel {

// State 0 means not yet sorted; HeaderClicked later stores 1 for ascending or 2 for descending.
// Only FilePath has an entry because it is the one column a header click sorts.
void FileListController::InitSortingInfo() { sortingInfoDictionary_ = {{QStringLiteral("FilePath"), 0}}; }

// A column without an entry yields 0, the same answer as one that has not been sorted.
int FileListController::SortState(const QString& columnIdentifier) const {
  for (const auto& [identifier, state] : sortingInfoDictionary_) {
    if (identifier == columnIdentifier) return state;
  }
  return 0;
}

void FileListController::HeaderClicked(int column) {
  const QString identifier = FileListTableModel::columnIdentifier(column);
  if (identifier != QLatin1String("FilePath")) return;
  // The first click sorts ascending; each further click flips.
  const bool ascending = SortState(identifier) != 1;
  imageArray_->sortByFilePath(ascending);
  // Repeated clicks take the state from 0 to 1, then 2, then back to 1.
  for (auto& [key, state] : sortingInfoDictionary_) {
    if (key == identifier) state = ascending ? 1 : 2;
  }
}

// The selection model promises no row order, so the rows are sorted here: Remove relies on first()
// being the lowest.
QList<int> FileListController::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : imageListTable()->selectionModel()->selectedRows()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void FileListController::ImageListViewDoubleClick() {
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) return;
  // With several rows selected, the one selected last.
  const QModelIndex current = imageListTable()->selectionModel()->currentIndex();
  // The current cell can lie outside the selection, for instance after its row was deselected, so
  // it counts only when its row is selected; otherwise the lowest selected row on screen is used.
  const int row = current.isValid() && rows.contains(current.row()) ? current.row() : rows.last();
  RevealInFileManager(imageArray_->items().at(row)->FilePath.toLocalFile(), this);
}

void FileListController::Remove() {
  const QList<int> rows = SelectedRows();
  // With nothing selected the start row lies past the end: the last row
  // becomes selected.
  const int lowest = rows.isEmpty() ? INT_MAX : rows.first();
  // The lowest row is noted before the removal, since the rows below then move up into its place.
  // Removing rows 1 and 3 of five selects row 1 afterwards, which is the former row 2.
  imageArray_->removeItemRows(rows);
  if (imageArray_->rowCount() > 0) SelectRowStartingAtRow(lowest, 1);
  owner_.ResetUIControls();
}

void FileListController::RemoveAll() {
  imageArray_->removeAllItems();
  owner_.ResetUIControls();
}

void FileListController::SelectAll() {
  imageListTable()->selectAll();
  owner_.ResetUIControls();
}

// Selects up to count rows from startRow, cut off at the end of the list: with five rows, start 3
// and count 4, rows 3 and 4 are selected. A start of -1 means the first row, a start past the end
// selects the last row, and an empty list leaves the selection alone.
void FileListController::SelectRowStartingAtRow(int startRow, int count) {
  if (startRow == -1) startRow = 0;
  const int rowCount = imageArray_->rowCount();
  ImageListTableView* table = imageListTable();
  QItemSelectionModel* selection = table->selectionModel();
  int first = 0;
  int last = 0;
  if (startRow >= 0 && startRow < rowCount) {
    first = startRow;
    last = std::min(rowCount - 1, startRow + std::max(count, 1) - 1);
  } else if (rowCount > 0) {
    first = last = rowCount - 1;
  } else {
    return;
  }
  const QItemSelection rows(imageArray_->index(first, 0), imageArray_->index(last, FileListTableModel::ColumnCount - 1));
  selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // NoUpdate moves the current cell without disturbing the selection just made.
  selection->setCurrentIndex(imageArray_->index(first, 0), QItemSelectionModel::NoUpdate);
  table->scrollTo(imageArray_->index(first, 0));
}

// Returns the items in list order whatever the order of rows, dropping duplicates and rows outside
// the list. The shared pointers keep the items alive even if the list changes later.
QList<FileListItemRef> FileListController::GetItemsForIndexSet(QList<int> rows) const {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QList<FileListItemRef> items;
  const auto& list = imageArray_->items();
  for (int row : rows) {
    if (row >= 0 && row < list.size()) items.append(list[row]);
  }
  return items;
}

QList<FileListItemRef> FileListController::GetSelectedItems() const { return GetItemsForIndexSet(SelectedRows()); }

QList<FileListItemRef> FileListController::GetAllItems() const { return imageArray_->items(); }

void FileListController::AcceptDrop(const QList<QUrl>& urls, int row) {
  // Dropped folders are walked recursively, without keeping their tree.
  StartAddingBatch(urls, false, true, row);
}

}  // namespace pictavel
