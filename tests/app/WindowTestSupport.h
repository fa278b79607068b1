// Helpers shared by the window tests: a window with default settings,
// waiting for adding batches, small PDF fixtures and the corpus.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

#include "support/PdfWriter.h"
#include "window/AppDelegate.h"
#include "window/ExportRunController.h"
#include "window/FileListController.h"
#include "window/OptionsPanelController.h"
#include "window/PreferencesController.h"
#include "window/WatchFolderController.h"
#include "window/FileListTableModel.h"
#include "widgets/ImageListTableView.h"

namespace pictavel::test {

inline QString CorpusFile(const QString& name) {
  return QDir::cleanPath(QDir(QStringLiteral(PICTAVEL_CORPUS_DIR)).filePath(name));
}

// Copies a corpus document to `target`, making folders as needed.
inline bool CopyCorpus(const QString& name, const QString& target) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  return QFile::copy(CorpusFile(name), target);
}

// A one-page PDF whose page has the given MediaBox text, e.g. "0 0 99.6 50.4".
inline bool WriteOnePagePdf(const QString& path, const QByteArray& mediaBox) {
  const QByteArray pdf = QByteArray::fromStdString(fixtures::EmptyPagePdf(mediaBox.toStdString()));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

inline bool WaitForBatches(AppDelegate& delegate, int timeoutMs = 30000) {
  QDeadlineTimer deadline(timeoutMs);
  while (delegate.RunningAddingBatches() > 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QCoreApplication::processEvents();
  return delegate.RunningAddingBatches() == 0;
}

inline QStringList ListedPaths(const AppDelegate& delegate) {
  QStringList paths;
  for (const auto& item : delegate.fileList()->items()) paths << item->FilePath.toLocalFile();
  return paths;
}

template <typename T>
T* Find(const AppDelegate& delegate, const char* name) {
  return delegate.window()->findChild<T*>(QLatin1String(name));
}

// One answer to the password sheet.
struct PasswordAnswer {
  QString password;
  const char* button = nullptr;  // "passwordOkayButtonOutlet", "...Skip...", "...Cancel..."
  bool applyToAll = false;
};

// Runs the adding batches to their end, answering each password sheet with
// the next answer. Returns how many sheets were shown, or -1 when a sheet came
// with no answer left (it is then cancelled).
inline int AnswerPasswordSheets(AppDelegate& delegate, const QList<PasswordAnswer>& answers, int timeoutMs = 30000) {
  auto* dialog = static_cast<QDialog*>(delegate.files().passwordDialog());
  int shown = 0;
  bool ranOut = false;
  QDeadlineTimer deadline(timeoutMs);
  while (delegate.RunningAddingBatches() > 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!dialog->isVisible()) continue;
    const char* button = "passwordCancelButtonOutlet";
    if (shown < answers.size()) {
      const PasswordAnswer& answer = answers[shown];
      dialog->findChild<QLineEdit*>(QStringLiteral("passwordDialogTextFieldOutlet"))->setText(answer.password);
      dialog->findChild<QCheckBox*>(QStringLiteral("passwordApplyAllCheckButtonOutlet"))->setChecked(answer.applyToAll);
      button = answer.button;
    } else {
      ranOut = true;
    }
    ++shown;
    QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
  }
  QCoreApplication::processEvents();
  return ranOut ? -1 : shown;
}

}  // namespace pictavel::test
