// The list table: sorting by path, Remove and Remove All, drops in, and the
// refusal of drops from the table itself.
#include <QHeaderView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include "widgets/ImageListTableView.h"
#include "WindowTestSupport.h"

using namespace pictavel;
using namespace pictavel::test;

// Each test drives a complete AppDelegate with its window shown. List() fills the table, the test
// sends clicks, keys or drag events or triggers an action, and Column() and SelectedRows() tell
// what became of the rows.
class TableTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    delegate_ = std::make_unique<AppDelegate>(AppSettings{});
    delegate_->window()->resize(1000, 700);
    delegate_->window()->show();
    delegate_->window()->activateWindow();
    // Key presses and shortcuts work only in the active window, so a test must not start before
    // the window system has made it so.
    QVERIFY(QTest::qWaitForWindowActive(delegate_->window()));
  }
  // Destroys the window and its list, so the next test or data row begins with a new delegate.
  void cleanup() { delegate_.reset(); }

  void sortingByPath();
  void remove_data();
  void remove();
  void removeAll();
  void dropAtRow();
  void dropsFromTheTableItselfAreRefused();

 private:
  // Lists made-up documents; the table only reads the items.
  void List(const QStringList& paths) {
    for (const QString& path : paths) {
      auto item = std::make_shared<FileListItem>();
      item->FilePath = QUrl::fromLocalFile(path);
      item->NumOfPages = 1;
      // Inserting at the row count appends, so the rows stand in the order of the given paths.
      delegate_->fileList()->insertItem(delegate_->fileList()->rowCount(), item);
    }
    // The rows went straight into the model, so the controls are brought up to date by an explicit
    // call.
    delegate_->ResetUIControls();
  }
  // Reads one column from top to bottom, so the result shows the present order of the rows.
  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < delegate_->fileList()->rowCount(); ++row) {
      texts << delegate_->fileList()->cellText(row, column);
    }
    return texts;
  }
  void ClickHeader(int column) {
    QHeaderView* header = delegate_->imageListTable()->horizontalHeader();
    // The middle of the section, since a press near its edge would start a resize instead of a
    // click. The position is relative to the viewport, which is also what receives the mouse
    // event.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  std::unique_ptr<AppDelegate> delegate_;
};

void TableTest::sortingByPath() {
  List({QStringLiteral("/x/a.pdf"), QStringLiteral("/x/B.pdf"), QStringLiteral("/w/z.pdf")});
  // The comparison is by character code: /w/ comes before /x/, and the capital B (66) before the
  // small a (97). Ignoring case would put a.pdf ahead of B.pdf.
  const QStringList ascending{QStringLiteral("/w/z.pdf"), QStringLiteral("/x/B.pdf"), QStringLiteral("/x/a.pdf")};
  QStringList descending = ascending;
  std::reverse(descending.begin(), descending.end());

  // Clicks on these two headers must leave the rows in the order of insertion and the path's sort
  // state at 0.
  ClickHeader(FileListTableModel::NumOfPagesColumn);
  ClickHeader(FileListTableModel::IndexColumn);
  QCOMPARE(Column(FileListTableModel::FilePathColumn),
           (QStringList{QStringLiteral("/x/a.pdf"), QStringLiteral("/x/B.pdf"), QStringLiteral("/w/z.pdf")}));
  QCOMPARE(delegate_->files().SortState(QStringLiteral("FilePath")), 0);

  // Each click on the path header turns the order around, beginning with ascending. The index
  // column counts positions, so it reads 1, 2, 3 after every sort and doesn't travel with the
  // files.
  for (const QStringList& expected : {ascending, descending, ascending}) {
    ClickHeader(FileListTableModel::FilePathColumn);
    QCOMPARE(Column(FileListTableModel::FilePathColumn), expected);
    QCOMPARE(Column(FileListTableModel::IndexColumn), (QStringList{"1", "2", "3"}));
  }
  QCOMPARE(delegate_->files().SortState(QStringLiteral("FilePath")), 1);
}

// After a removal one row is selected: the one now at the first removed position, or the last row
// if the list has become shorter. Removing 2 and 3 of five selects row 2, the former row 4;
// removing 3 and 4 leaves three rows, so row 2 again. With nothing selected no file goes and the
// last row, 4, gets selected.
void TableTest::remove_data() {
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QStringList>("remaining");
  QTest::addColumn<QList<int>>("selectedAfter");
  QTest::newRow("middle rows") << QList<int>{2, 3} << QStringList{"/0.pdf", "/1.pdf", "/4.pdf"} << QList<int>{2};
  QTest::newRow("last rows") << QList<int>{3, 4} << QStringList{"/0.pdf", "/1.pdf", "/2.pdf"} << QList<int>{2};
  QTest::newRow("scattered rows") << QList<int>{0, 2} << QStringList{"/1.pdf", "/3.pdf", "/4.pdf"} << QList<int>{0};
  QTest::newRow("nothing selected") << QList<int>{}
                                    << QStringList{"/0.pdf", "/1.pdf", "/2.pdf", "/3.pdf", "/4.pdf"}
                                    << QList<int>{4};
}

void TableTest::remove() {
  QFETCH(QList<int>, selected);
  QFETCH(QStringList, remaining);
  QFETCH(QList<int>, selectedAfter);
  List({"/0.pdf", "/1.pdf", "/2.pdf", "/3.pdf", "/4.pdf"});
  ImageListTableView* table = delegate_->imageListTable();
  // Filling the list may leave a selection, and the rows below are added to what is there, so it
  // has to start empty.
  table->clearSelection();
  for (int row : selected) {
    table->selectionModel()->select(delegate_->fileList()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The Delete key reaches Remove through its shortcut.
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Delete);
  QCOMPARE(Column(FileListTableModel::FilePathColumn), remaining);
  QCOMPARE(delegate_->files().SelectedRows(), selectedAfter);
  QCOMPARE(Column(FileListTableModel::IndexColumn).last(), QString::number(remaining.size()));
}

void TableTest::removeAll() {
  List({"/0.pdf", "/1.pdf"});
  Find<QAction>(*delegate_, "removeAllToolbarItem")->trigger();
  QCOMPARE(delegate_->fileList()->rowCount(), 0);
  // Everything that works on listed files must be disabled once the list is empty, while adding
  // stays possible.
  for (const char* name : {"removeToolbarItem", "removeAllToolbarItem", "exportToolbarItem", "exportAllToolbarItem"}) {
    QVERIFY2(!Find<QAction>(*delegate_, name)->isEnabled(), name);
  }
  QVERIFY(!Find<QPushButton>(*delegate_, "exportButton")->isEnabled());
  QVERIFY(Find<QAction>(*delegate_, "addToolbarItem")->isEnabled());
}

void TableTest::dropAtRow() {
  List({"/0.pdf", "/1.pdf", "/2.pdf", "/3.pdf", "/4.pdf"});
  QTemporaryDir folder;
  const QString first = folder.filePath(QStringLiteral("first.pdf"));
  const QString second = folder.filePath(QStringLiteral("second.pdf"));
  // Unlike the made-up paths of List(), dropped files must exist. Two copies give two paths, which
  // shows that their order is kept.
  QVERIFY(CopyCorpus(QStringLiteral("rotate-inherited-90.pdf"), first));
  QVERIFY(CopyCorpus(QStringLiteral("rotate-inherited-90.pdf"), second));

  ImageListTableView* table = delegate_->imageListTable();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
  // Just inside the top edge of row 2: the drop goes above it.
  const QRect row2 = table->visualRect(delegate_->fileList()->index(2, 2));
  const QPoint at(row2.center().x(), row2.top() + 2);
  // The events follow the sequence of a real drag, enter, move and drop, and go to the viewport,
  // where Qt delivers them for a scrolling view.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(table->viewport(), &enter);
  QVERIFY(enter.isAccepted());
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(table->viewport(), &move);
  QVERIFY(move.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(table->viewport(), &drop);
  // Dropped files are not in the list as soon as the event returns, so the rows can be read only
  // after this wait.
  QVERIFY(WaitForBatches(*delegate_));

  QCOMPARE(Column(FileListTableModel::FilePathColumn),
           (QStringList{"/0.pdf", "/1.pdf", first, second, "/2.pdf", "/3.pdf", "/4.pdf"}));
  QCOMPARE(delegate_->files().SelectedRows(), (QList<int>{2, 3}));
}

void TableTest::dropsFromTheTableItselfAreRefused() {
  ImageListTableView* table = delegate_->imageListTable();
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(CorpusFile(QStringLiteral("tracemonkey.pdf")))});
  QMimeData text;
  text.setText(QStringLiteral("/tmp/a.pdf"));
  // The source decides first: file URLs are refused when they come from the table itself. A null
  // source stands for a drag from another program; it may bring files, but not plain text, even if
  // that text is a path.
  QVERIFY(!table->AcceptsDropFrom(table, &files));
  QVERIFY(!table->AcceptsDropFrom(nullptr, &text));
  QVERIFY(table->AcceptsDropFrom(nullptr, &files));
  QVERIFY(table->AcceptsDropFrom(delegate_->window(), &files));
}

QTEST_MAIN(TableTest)
#include "tst_table.moc"
