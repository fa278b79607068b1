// The progress sheet of an export. It closes only when the export ends:
// Escape and the window's close button ask for cancellation instead.
#pragma once

#include <QDialog>

namespace pictavel {

class ExportProgressSheet : public QDialog {
  Q_OBJECT

 public:
  explicit ExportProgressSheet(QWidget* parent);

  // Closes the sheet; the export's end calls it.
  void end();

 public slots:
  void reject() override;

 signals:
  void cancelRequested();
};

}  // namespace pictavel
