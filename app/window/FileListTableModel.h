// The file list as the table sees it: row i is item i of the list; nothing
// else is kept per row.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QUrl>

#include "window/FileListItem.h"

namespace pictavel {

class FileListTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { IndexColumn, IconColumn, FilePathColumn, NumOfPagesColumn, SizeColumn, ColumnCount };
  // headerData(section, Qt::Horizontal, ColumnIdentifierRole) names a
  // column by its identifier ("Index", "Icon", "FilePath", ...).
  static constexpr int ColumnIdentifierRole = Qt::UserRole + 1;

  explicit FileListTableModel(QObject* parent = nullptr);

  const QList<FileListItemRef>& items() const { return imageArray_; }
  bool isEmpty() const { return imageArray_.isEmpty(); }
  static QString columnIdentifier(int column);
  static Qt::Alignment ColumnAlignment(int column);

  void insertItem(int row, FileListItemRef item);
  // Removes the given rows (any order, duplicates allowed).
  void removeItemRows(QList<int> rows);
  void removeAllItems();
  // Reorders the list by full path text, case-sensitively; the selection
  // stays on the same row positions.
  void sortByFilePath(bool ascending);

  // The cell texts of the table, as a person reads them.
  QString cellText(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 signals:
  // Files dropped on the table; `row` is the insertion row (the list's
  // length for a drop below the last row).
  void filesDropped(const QList<QUrl>& urls, int row);

 private:
  QList<FileListItemRef> imageArray_;
};

}  // namespace pictavel
