/*
 * Holds the ordered list of documents and presents it to Qt's views as five columns. The list
 * changes only in insertItem, removeItemRows, removeAllItems and sortByFilePath, and each
 * announces its change through the model's signals so that attached views stay in step. Display
 * and accessibility texts both come from cellText. A drop does not touch the list here:
 * dropMimeData picks out the local files and emits filesDropped, leaving the adding to the
 * receiver.
 */
#include "window/FileListTableModel.h"

#include <QMimeData>

#include <algorithm>

namespace pictavel {

FileListTableModel::FileListTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QString FileListTableModel::columnIdentifier(int column) {
  switch (column) {
    case IndexColumn: return QStringLiteral("Index");
    case IconColumn: return QStringLiteral("Icon");
    case FilePathColumn: return QStringLiteral("FilePath");
    case NumOfPagesColumn: return QStringLiteral("NumOfPages");
    case SizeColumn: return QStringLiteral("Size");
    default: return {};
  }
}

void FileListTableModel::insertItem(int row, FileListItemRef item) {
  // The clamp comes first because beginInsertRows must be told the real position. Row 9 in a list
  // of four becomes 4 and appends; a negative row becomes 0.
  row = std::clamp(row, 0, static_cast<int>(imageArray_.size()));
  beginInsertRows({}, row, row);
  imageArray_.insert(row, std::move(item));
  endInsertRows();
}

// Sorts the rows downwards and groups neighbours, so each group needs one notification. Rows 1, 5,
// 4, 2, 4 become 5, 4, 2, 1 and are removed as 4 to 5, then 1 to 2. Working upwards from the
// bottom keeps the row numbers still to come valid.
void FileListTableModel::removeItemRows(QList<int> rows) {
  std::sort(rows.begin(), rows.end(), std::greater<>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // From the bottom up, one contiguous run at a time.
  for (qsizetype i = 0; i < rows.size();) {
    const int last = rows[i];
    int first = last;
    while (i + 1 < rows.size() && rows[i + 1] == first - 1) first = rows[++i];
    ++i;
    // A run that reaches outside the list is skipped as a whole, so pass rows taken from the list
    // as it stands now.
    if (first < 0 || last >= imageArray_.size()) continue;
    beginRemoveRows({}, first, last);
    imageArray_.remove(first, last - first + 1);
    endRemoveRows();
  }
}

void FileListTableModel::removeAllItems() {
  // A model reset also makes views drop their selection and current cell.
  beginResetModel();
  imageArray_.clear();
  endResetModel();
}

void FileListTableModel::sortByFilePath(bool ascending) {
  // Canonically equivalent paths compare equal; otherwise plain code-unit
  // order, so upper case sorts before lower case.
  auto key = [](const FileListItemRef& item) {
    return item->FilePath.toLocalFile().normalized(QString::NormalizationForm_C);
  };
  // Each key is computed once up front, as converting and normalizing a path in every comparison
  // would be costly. An accented letter stored as one character or as letter plus accent gives the
  // same key.
  QList<std::pair<QString, FileListItemRef>> keyed;
  keyed.reserve(imageArray_.size());
  for (const auto& item : imageArray_) keyed.append({key(item), item});
  // The stable sort keeps equal paths in their previous relative order in both directions. The
  // comparison must be false for equal keys, so descending tests for above 0 rather than negating
  // the ascending test.
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    const int order = QString::compare(a.first, b.first, Qt::CaseSensitive);
    return ascending ? order < 0 : order > 0;
  });
  // No persistent index is moved: the selection keeps its row positions.
  emit layoutAboutToBeChanged();
  // The keyed copies hold a reference to each item, so clearing the list destroys none of them.
  imageArray_.clear();
  for (auto& entry : keyed) imageArray_.append(std::move(entry.second));
  emit layoutChanged();
}

Qt::Alignment FileListTableModel::ColumnAlignment(int column) {
  switch (column) {
    case IndexColumn:
    case NumOfPagesColumn: return Qt::AlignRight | Qt::AlignVCenter;
    case SizeColumn: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Gives an empty text for a row outside the list and for columns without text, such as the icon
// column.
QString FileListTableModel::cellText(int row, int column) const {
  if (row < 0 || row >= imageArray_.size()) return {};
  const FileListItem& item = *imageArray_[row];
  switch (column) {
    // The number is derived from the position, so it needs no update after a sort or a removal.
    case IndexColumn: return QString::asprintf("%d", row + 1);
    case FilePathColumn: return item.FilePath.toLocalFile();
    case NumOfPagesColumn: return QString::asprintf("%ld", item.NumOfPages);
    case SizeColumn:
      if (!item.Width || !item.Height) return QStringLiteral("-");
      // Rounded to whole points: 595.28 by 841.89 reads "595 x 842".
      return QString::asprintf("%.0f x %.0f", static_cast<double>(*item.Width), static_cast<double>(*item.Height));
    default: return {};
  }
}

int FileListTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent, meaning a cell, has no rows beneath it.
  return parent.isValid() ? 0 : static_cast<int>(imageArray_.size());
}

int FileListTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= imageArray_.size()) return {};
  const FileListItem& item = *imageArray_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return index.column() == IconColumn ? QVariant() : QVariant(cellText(index.row(), index.column()));
    case Qt::DecorationRole:
      if (index.column() == IconColumn && item.Icon) return *item.Icon;
      return {};
    case Qt::ToolTipRole:
      return index.column() == FilePathColumn ? QVariant(item.FilePath.toLocalFile()) : QVariant();
    case Qt::AccessibleTextRole:
      // The picture has no text of its own, so a screen reader is given the file name.
      if (index.column() == IconColumn) return item.FilePath.fileName();
      return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(ColumnAlignment(index.column()));
    default: return {};
  }
}

QVariant FileListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // The identifier is the same in every language, unlike the titles below, so code can tell
  // columns apart by it.
  if (role == ColumnIdentifierRole) return columnIdentifier(section);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ColumnAlignment(section));
  if (role == Qt::DisplayRole) {
    switch (section) {
      //% "#"
      case IndexColumn: return qtTrId("ColumnIndexTitle");
      case IconColumn: return QString();
      //% "Path"
      case FilePathColumn: return qtTrId("ColumnPathTitle");
      //% "Pages"
      case NumOfPagesColumn: return qtTrId("ColumnPagesTitle");
      //% "Size"
      case SizeColumn: return qtTrId("ColumnSizeTitle");
      default: return {};
    }
  }
  // The preview column's visible title is blank, so assistive tools get a name for it here.
  if (role == Qt::AccessibleTextRole && section == IconColumn) {
    //% "Preview"
    return qtTrId("ColumnIconTitle");
  }
  return {};
}

Qt::ItemFlags FileListTableModel::flags(const QModelIndex& index) const {
  // Cells are never edited; only the table as a whole takes drops.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList FileListTableModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

Qt::DropActions FileListTableModel::supportedDropActions() const { return Qt::CopyAction; }

Qt::DropActions FileListTableModel::supportedDragActions() const { return Qt::CopyAction; }

// Runs while the drag is still hovering and checks only that there are links; dropMimeData later
// sorts out which are local files.
bool FileListTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  return data != nullptr && data->hasUrls();
}

bool FileListTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                      const QModelIndex& parent) {
  if (action == Qt::IgnoreAction) return true;
  if (data == nullptr || !data->hasUrls()) return false;
  QList<QUrl> urls;
  for (const QUrl& url : data->urls()) {
    // Links to anything but local files are left out, and a drop with none left is refused.
    if (url.isLocalFile()) urls.append(url);
  }
  if (urls.isEmpty()) return false;
  // Onto a row inserts before it; below the last row appends.
  if (row < 0) row = parent.isValid() ? parent.row() : static_cast<int>(imageArray_.size());
  emit filesDropped(urls, row);
  return true;
}

}  // namespace pictavel
