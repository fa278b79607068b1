// Helpers of the options and export tests: a window whose settings live in
// a temporary config folder, the option controls by their codes, answering
// alert sheets, and what an export left in a folder.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QMessageBox>
#include <QSlider>
#include <QTemporaryDir>

#include <memory>

#include "WindowTestSupport.h"

namespace pictavel::test {

// Points the settings files at a fresh temporary folder for as long as it
// lives. Set before the window is made: the window reads them at start.
class TemporaryConfig {
 public:
  TemporaryConfig() { qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit()); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

inline void SelectImageType(AppDelegate& delegate, int code) {
  auto* popup = Find<QComboBox>(delegate, "destinationImageTypePopUpOutlet");
  int index = popup->findData(code);
  // A tag the list does not offer stands for an item of an unusual layout.
  if (index < 0) {
    popup->addItem(QStringLiteral("Type %1").arg(code), code);
    index = popup->count() - 1;
  }
  popup->setCurrentIndex(index);
}

inline void SetResolutionText(AppDelegate& delegate, const QString& text) {
  Find<QComboBox>(delegate, "imageResolutionPopUpOutlet")->setEditText(text);
}

inline void SetQuality(AppDelegate& delegate, double quality) {
  auto* slider = Find<QSlider>(delegate, "imageCompressionQuaitySliderOutlet");
  slider->setValue(qRound(quality * slider->maximum()));
}

inline void SetPages(AppDelegate& delegate, int mode, const QString& first = QString(), const QString& last = QString()) {
  auto* popup = Find<QComboBox>(delegate, "pageRangeTypePopUpButtonOutlet");
  popup->setCurrentIndex(popup->findData(mode));
  if (!first.isNull()) Find<QLineEdit>(delegate, "pageRangeStartTextFieldOutlet")->setText(first);
  if (!last.isNull()) Find<QLineEdit>(delegate, "pageRangeEndTextFieldOutlet")->setText(last);
}

// The options as the window's layout has them: JPEG at 90 % and 200 dpi,
// all pages (fields at 1), a folder per document.
inline void ResetOptions(AppDelegate& delegate) {
  SelectImageType(delegate, CodeOf(ImageType::JPEG));
  SetQuality(delegate, 0.9);
  SetResolutionText(delegate, QStringLiteral("200"));
  SetPages(delegate, CodeOf(PageRange::All), QStringLiteral("1"), QStringLiteral("1"));
  Find<QCheckBox>(delegate, "createSeparateFolderForEachFileButtonOutlet")->setChecked(true);
}

// The alert sheet on the screen, waiting up to `timeoutMs` for one.
inline QMessageBox* WaitForAlert(int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return box;
    if (deadline.hasExpired()) return nullptr;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

inline QStringList ButtonTitles(const QMessageBox* box) {
  QStringList titles;
  for (QAbstractButton* button : box->buttons()) titles << button->text();
  titles.sort();
  return titles;
}

inline bool Press(QMessageBox* box, const QString& title) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == title) {
      button->click();
      return true;
    }
  }
  return false;
}

// What one alert showed, for a check that runs on the main thread and waits
// in the alert's own event loop.
struct ShownAlert {
  bool shown = false;
  QString title;
  QStringList buttons;
};

// Answers the next alert with the button titled `answer`. The answer is
// given from the event loop: the alert's own when the check waits in it. When
// no alert is expected, pass a timeout of 0 and process events after the
// check, so that an unexpected alert is answered (and seen) instead of
// hanging the test.
inline std::shared_ptr<ShownAlert> AnswerNextAlert(const QString& answer, int timeoutMs = 10000) {
  auto shown = std::make_shared<ShownAlert>();
  QTimer::singleShot(0, [shown, answer, timeoutMs] {
    if (QMessageBox* box = WaitForAlert(timeoutMs)) {
      shown->shown = true;
      shown->title = box->text();
      shown->buttons = ButtonTitles(box);
      Press(box, answer);
    }
  });
  return shown;
}

// Every entry below `folder`, relative, folders with a trailing slash.
inline QStringList TreeOf(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    QString relative = QDir(folder).relativeFilePath(it.filePath());
    if (it.fileInfo().isDir()) relative += u'/';
    entries << relative;
  }
  entries.sort();
  return entries;
}

}  // namespace pictavel::test
