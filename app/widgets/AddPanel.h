// The Add panel: the desktop's own file chooser where the platform offers
// one; otherwise Qt's dialog, in which files and folders may be chosen
// together, several at once.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QUrl>

namespace pictavel {

class AddPanel : public QFileDialog {
  Q_OBJECT

 public:
  AddPanel(QWidget* parent, const QString& title, const QString& prompt);
  ~AddPanel() override;

  // What was chosen when the panel ended with OK.
  QList<QUrl> chosenURLs() const { return chosen_; }

 public slots:
  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QStringList SelectedPaths() const;
  void HideCompletionList() const;

  QList<QUrl> chosen_;
  // Set while Enter or Return is handled: the panel then answers as every
  // file dialog does, it never adds a folder.
  bool answeringEnter_ = false;
};

}  // namespace pictavel
